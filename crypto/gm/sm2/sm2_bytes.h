#ifndef VORN_CRYPTO_GM_SM2_SM2_BYTES_H
#define VORN_CRYPTO_GM_SM2_SM2_BYTES_H

#include <openssl/bn.h>

namespace gm::sm2 {

// read_int32 reads the 32-byte big-endian integer at `in` into `out`: what
// SM2_digest_to_bn gives for 32 bytes, without building the curve group
// that it needs only to learn the order's length. Returns one on success.
int read_int32(const unsigned char* in, BIGNUM* out);

// The longest order of the library's curves (P-521) in bytes.
inline constexpr int kMaxSecretBytes = 66;

// read_secret reads the `len`-byte big-endian number at `in` (`len` at most
// kMaxSecretBytes) into `out` in a time that does not depend on its value:
// BN_bin2bn alone skips leading zero bytes one by one, so the number is read
// behind a leading one byte that is cleared afterwards. Returns one on
// success.
int read_secret(const unsigned char* in, int len, BIGNUM* out);

}  // namespace gm::sm2

#endif
