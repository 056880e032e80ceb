/*
 * Encrypts for an SM2 public point and lays the result out as C1, C3, C2. Sm2PublicEncrypt turns
 * the coordinate bytes into numbers, checks that they form a point on the curve and calls
 * Sm2Encrypt, which has gm::SM2_encrypt do the work and reorders its output. The leading 0x04 is
 * dropped afterwards. Sm2Encrypt reports a failure as a plain 0, so its caller returns
 * kEncryptionFailed whatever the cause.
 */
#include "envelope/sm2_encrypt.h"

#include <cstring>

#include "gm/sm2.h"
#include "gm/sm3.h"
#include "gm/sm_objects.h"
#include "memory/openssl_ptr.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr int kCoordinateSize = 32;

}  // namespace

// The steps are those of gm::SM2_encrypt, whose cipher text 0x04 || C1 ||
// C2 || C3 only needs C3 moved before C2.
int Sm2Encrypt(int curve_nid, const unsigned char* message, int n, const BIGNUM* x,
               const BIGNUM* y, unsigned char* out) {
  if (message == nullptr || n <= 0 || n > gm::SM2_MAX_MESSAGE_LENGTH || x == nullptr ||
      y == nullptr || out == nullptr)
    return 0;
  constexpr int kC1Length = 1 + 2 * kCoordinateSize;
  constexpr int kC3Length = gm::SM3_DIGEST_LENGTH;
  // The separate buffer keeps out untouched when encryption fails, and lets the parts be reordered
  // by plain copies although their old and new places overlap.
  WipingBuffer c1c2c3 = WipingBuffer::Allocate(static_cast<size_t>(n) + gm::SM2_CIPHERTEXT_OVERHEAD);
  if (!c1c2c3 || gm::SM2_encrypt(curve_nid, message, n, x, y, c1c2c3.data()) != 1) return 0;
  std::memcpy(out, c1c2c3.data(), kC1Length);
  // With n = 18, C3 moves from offset 83 to 65 and C2 from 65 to 97.
  std::memcpy(out + kC1Length, c1c2c3.data() + kC1Length + n, kC3Length);
  std::memcpy(out + kC1Length + kC3Length, c1c2c3.data() + kC1Length, static_cast<size_t>(n));
  return 1;
}

int32_t Sm2PublicEncrypt(const unsigned char* message, int n, const unsigned char* x,
                         int x_length, const unsigned char* y, int y_length, WipingBuffer* out) {
  if (message == nullptr || n <= 0 || out == nullptr) return result::kInvalidArgument;
  // Only a whole 64-byte point is a key; anything shorter would be read past its end.
  if (x == nullptr || y == nullptr || x_length != kCoordinateSize || y_length != kCoordinateSize)
    return result::kInvalidArgument;
  const UniqueBn bx(BN_new()), by(BN_new());
  if (!bx || !by || gm::SM2_digest_to_bn(x, x_length, bx.get()) != 1 ||
      gm::SM2_digest_to_bn(y, y_length, by.get()) != 1)
    return result::kSm2PointNotOnCurve;
  // The 97 extra bytes are the 0x04, two 32-byte coordinates and the 32-byte C3.
  WipingBuffer cipher = WipingBuffer::Allocate(static_cast<size_t>(n) + 97);
  if (!cipher) return result::kOutOfMemory;
  const int curve = gm::sm_nid(gm::SmObject::ChinaSM2256);
  if (gm::SM2_point_is_on_curve(bx.get(), by.get(), curve) != 1) return result::kSm2PointNotOnCurve;
  if (Sm2Encrypt(curve, message, n, bx.get(), by.get(), cipher.data()) != 1) return result::kEncryptionFailed;
  WipingBuffer raw = WipingBuffer::Allocate(static_cast<size_t>(n) + 96);
  if (!raw) return result::kOutOfMemory;
  std::memcpy(raw.data(), cipher.data() + 1, raw.capacity());
  *out = std::move(raw);
  return result::kOk;
}

}  // namespace vorn
