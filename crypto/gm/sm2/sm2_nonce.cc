#include "sm2_nonce.h"

namespace gm::sm2 {

int random_nonce(BIGNUM* k, const BIGNUM* order, void* /*arg*/) {
  do {
    if (!BN_priv_rand_range(k, order)) return 0;
  } while (BN_is_zero(k));
  return 1;
}

}  // namespace gm::sm2
