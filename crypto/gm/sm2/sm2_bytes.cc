/*
 * Converts between byte strings and BIGNUMs for the SM2 code and tests buffers for zero. The
 * functions return one on success and zero on failure, and differ in how they treat length:
 * padding, truncating, or hiding leading zeros.
 */
#include "sm2_bytes.h"

#include <cstdint>
#include <cstring>

#include "gm/sm2.h"
#include "gm/sm_objects.h"
#include "ossl_ptr.h"
#include "sm2_curve.h"

namespace gm {

int SM2_bn2bin32(const BIGNUM* a, unsigned char out[32]) {
  if (out == nullptr) return 0;
  // Zeroed before the checks, so a null or oversized number, such as 2^256 with its 257 bits,
  // leaves zeros in the buffer.
  std::memset(out, 0, 32);
  if (a == nullptr || BN_num_bits(a) > 256) return 0;
  return BN_bn2binpad(a, out, 32) == 32;
}

int SM2_digest_to_bn(const unsigned char* data, int len, BIGNUM* out) {
  if (out == nullptr || len < 0 || (data == nullptr && len > 0)) return 0;
  // The order of the recommended curve bounds how much of a digest counts.
  sm2::Curve curve;
  if (!curve.Open(sm_nid(SmObject::ChinaSM2256), sm2::CurveSet::kSm2)) return 0;
  const int order_bits = BN_num_bits(curve.order());
  if (order_bits == 0) return 0;
  // Keeps the leftmost bytes: a 64-byte digest has 512 bits against an order of 256, so len
  // becomes 32. The product is 64-bit because len * 8 could overflow an int.
  if (int64_t{len} * 8 > order_bits) len = (order_bits + 7) / 8;
  return BN_bin2bn(data, len, out) != nullptr;
}

namespace sm2 {

int read_int32(const unsigned char* in, BIGNUM* out) {
  return in != nullptr && out != nullptr && BN_bin2bn(in, 32, out) != nullptr;
}

int read_secret(const unsigned char* in, int len, BIGNUM* out) {
  if (in == nullptr || out == nullptr || len < 0 || len > kMaxSecretBytes)
    return 0;
  SecretBytes<kMaxSecretBytes + 1> padded;
  padded.data()[0] = 1;
  std::memcpy(padded.data() + 1, in, static_cast<size_t>(len));
  // For the bytes 00 05 the buffer holds 01 00 05, read as 65541; clearing bit 16 leaves 5. A
  // length of zero reads 1 and clears bit 0, giving 0.
  return BN_bin2bn(padded.data(), len + 1, out) != nullptr &&
         BN_clear_bit(out, 8 * len);
}

}  // namespace sm2

int SM2_is_all_zero(const unsigned char* buf, int len) {
  // An empty buffer counts as all zero, and buf is not read.
  if (len <= 0) return 1;
  unsigned char any = 0;
  // Visits each byte without an early exit, so the time does not show where the first nonzero byte
  // is.
  for (int i = 0; i < len; ++i) any |= buf[i];
  return any == 0;
}

}  // namespace gm
