#ifndef VORN_CRYPTO_GM_SM2_SM2_BYTES_H
#define VORN_CRYPTO_GM_SM2_SM2_BYTES_H

#include <openssl/bn.h>

namespace gm::sm2 {

// read_int32 reads the 32-byte big-endian integer at `in` into `out`: what
// SM2_digest_to_bn gives for 32 bytes, without building the curve group
// that it needs only to learn the order's length. Returns one on success.
int read_int32(const unsigned char* in, BIGNUM* out);

}  // namespace gm::sm2

#endif
