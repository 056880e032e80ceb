#include "sm2_nonce.h"

#include <openssl/rand.h>

#include "ossl_ptr.h"

namespace gm::sm2 {
namespace {

// The longest order of the library's curves (P-521) in bytes.
constexpr int kMaxOrderBytes = 66;

}  // namespace

// Rejection sampling over numbers of the order's bit length. Each draw is
// compared with the order and with zero without a branch; only the verdict
// on a whole draw decides whether to draw again, which tells nothing about
// the draw that is kept. The draw becomes a number behind a leading one
// byte that is cleared afterwards, since reading bytes into a number skips
// leading zero bytes one by one.
int random_nonce(BIGNUM* k, const BIGNUM* order, void* /*arg*/) {
  const int bits = BN_num_bits(order);
  const int len = (bits + 7) / 8;
  if (bits < 2 || len > kMaxOrderBytes) return 0;
  unsigned char bound[kMaxOrderBytes];
  if (BN_bn2binpad(order, bound, len) != len) return 0;
  const unsigned top_mask = 0xFFu >> (8 * len - bits);
  SecretBytes<kMaxOrderBytes + 1> draw;
  draw.data()[0] = 1;
  unsigned char* candidate = draw.data() + 1;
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
  return BN_bin2bn(draw.data(), len + 1, k) != nullptr &&
         BN_clear_bit(k, 8 * len);
}

}  // namespace gm::sm2
