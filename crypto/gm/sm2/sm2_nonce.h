#ifndef VORN_CRYPTO_GM_SM2_SM2_NONCE_H
#define VORN_CRYPTO_GM_SM2_SM2_NONCE_H

// The SM2 operations that draw an ephemeral scalar k, with the source of k
// as a parameter. The public functions pass random_nonce; only tests, which
// must reproduce the standard's worked examples, and the timing-leak check
// in bench/, which fixes k by class, pass anything else. Nothing outside
// crypto/gm/sm2/, tests/ and bench/ includes this header.

#include <openssl/bn.h>
#include <openssl/ec.h>

namespace gm::sm2 {

// A NonceSource writes a scalar in [1, `order` - 1] to `k` and returns one,
// or returns zero when it has none. It is called again whenever a drawn k
// has to be rejected.
using NonceSource = int (*)(BIGNUM* k, const BIGNUM* order, void* arg);

// random_nonce draws k uniformly from [1, `order` - 1] from the library's
// private random generator, in a time that does not depend on the k drawn.
// `arg` is unused.
int random_nonce(BIGNUM* k, const BIGNUM* order, void* arg);

// do_sign_with_nonce is SM2_do_sign with k from `next_nonce(k, n, arg)`.
ECDSA_SIG* do_sign_with_nonce(const BIGNUM* e, const BIGNUM* d, int curve_nid,
                              NonceSource next_nonce, void* arg);

// encrypt_with_nonce is SM2_encrypt with k from `next_nonce(k, n, arg)`.
int encrypt_with_nonce(int curve_nid, const unsigned char* m, int mlen,
                       const BIGNUM* xB, const BIGNUM* yB, unsigned char* out,
                       NonceSource next_nonce, void* arg);

}  // namespace gm::sm2

#endif
