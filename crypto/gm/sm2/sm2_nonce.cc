#include "sm2_nonce.h"

#include <openssl/rand.h>

#include "ossl_ptr.h"
#include "sm2_bytes.h"

namespace gm::sm2 {

// Rejection sampling over numbers of the order's bit length. Each draw is
// compared with the order and with zero without a branch; only the verdict
// on a whole draw decides whether to draw again, which tells nothing about
// the draw that is kept.
int random_nonce(BIGNUM* k, const BIGNUM* order, void* /*arg*/) {
  const int bits = BN_num_bits(order);
  const int len = (bits + 7) / 8;
  if (bits < 2 || len > kMaxSecretBytes) return 0;
  unsigned char bound[kMaxSecretBytes];
  if (BN_bn2binpad(order, bound, len) != len) return 0;
  const unsigned top_mask = 0xFFu >> (8 * len - bits);
  SecretBytes<kMaxSecretBytes> draw;
  unsigned char* candidate = draw.data();
  for (;;) {
    if (RAND_priv_bytes(candidate, len) != 1) return 0;
    candidate[0] &= top_mask;
    unsigned borrow = 0, any = 0;
    for (int i = len - 1; i >= 0; --i) {
      borrow = ((unsigned{candidate[i]} - bound[i] - borrow) >> 8) & 1;
      any |= candidate[i];
    }
    const unsigned nonzero = (any + 0xFF) >> 8;
    if (borrow & nonzero) break;
  }
  return read_secret(candidate, len, k);
}

}  // namespace gm::sm2
