#include "envelope/sm2_encrypt.h"

#include <openssl/ec.h>

#include <cstring>

#include "gm/sm2.h"
#include "gm/sm3.h"
#include "gm/sm_objects.h"
#include "memory/openssl_ptr.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr int kCoordinateSize = 32;

bool AffineTo32(const EC_GROUP* group, const EC_POINT* point, BIGNUM* x, BIGNUM* y,
                unsigned char* out, BN_CTX* ctx) {
  return EC_POINT_get_affine_coordinates(group, point, x, y, ctx) == 1 &&
         gm::SM2_bn2bin32(x, out) == 1 && gm::SM2_bn2bin32(y, out + kCoordinateSize) == 1;
}

}  // namespace

int Sm2Encrypt(int curve_nid, const unsigned char* message, int n, const BIGNUM* x,
               const BIGNUM* y, unsigned char* out) {
  if (message == nullptr || n <= 0 || n > gm::SM2_MAX_MESSAGE_LENGTH || x == nullptr ||
      y == nullptr || out == nullptr)
    return 0;
  WipingBuffer key_stream = WipingBuffer::Allocate(static_cast<size_t>(n));
  const UniqueGroup group(gm::SM2_group_new(curve_nid));
  const UniqueBnCtx ctx(BN_CTX_new());
  const UniqueBn k(BN_new()), x1(BN_new()), y1(BN_new()), x2(BN_new()), y2(BN_new());
  if (!key_stream || !group || !ctx || !k || !x1 || !y1 || !x2 || !y2) return 0;
  const UniquePoint c1(EC_POINT_new(group.get())), shared(EC_POINT_new(group.get())),
      check(EC_POINT_new(group.get())), pb(EC_POINT_new(group.get()));
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  const BIGNUM* cofactor = EC_GROUP_get0_cofactor(group.get());
  if (!c1 || !shared || !check || !pb || order == nullptr || cofactor == nullptr ||
      EC_POINT_set_affine_coordinates(group.get(), pb.get(), x, y, ctx.get()) != 1)
    return 0;
  // [h]PB at infinity means the key is no usable public point. With the SM2
  // curves' cofactor of one that is PB itself, which spares a full ladder.
  const EC_POINT* s = pb.get();
  if (!BN_is_one(cofactor)) {
    if (EC_POINT_mul(group.get(), check.get(), nullptr, pb.get(), cofactor, ctx.get()) != 1) return 0;
    s = check.get();
  }
  if (EC_POINT_is_at_infinity(group.get(), s)) return 0;

  unsigned char c1_bytes[2 * kCoordinateSize];
  unsigned char x2y2[2 * kCoordinateSize];
  const auto wipe_x2y2 = [&] { OPENSSL_cleanse(x2y2, sizeof(x2y2)); };
  for (;;) {
    do {
      if (BN_priv_rand_range(k.get(), order) != 1) return 0;
    } while (BN_is_zero(k.get()));
    if (EC_POINT_mul(group.get(), c1.get(), k.get(), nullptr, nullptr, ctx.get()) != 1 ||
        !AffineTo32(group.get(), c1.get(), x1.get(), y1.get(), c1_bytes, ctx.get()) ||
        EC_POINT_mul(group.get(), shared.get(), nullptr, pb.get(), k.get(), ctx.get()) != 1 ||
        !AffineTo32(group.get(), shared.get(), x2.get(), y2.get(), x2y2, ctx.get()) ||
        gm::SM2_KDF(x2y2, sizeof(x2y2), 8u * static_cast<unsigned>(n), key_stream.data()) != 1) {
      wipe_x2y2();
      return 0;
    }
    if (!gm::SM2_is_all_zero(key_stream.data(), n)) break;
  }

  unsigned char c3[gm::SM3_DIGEST_LENGTH];
  gm::SM3_CTX sm3;
  if (gm::SM3_Init(&sm3) != 1 || gm::SM3_Update(&sm3, x2y2, kCoordinateSize) != 1 ||
      gm::SM3_Update(&sm3, message, static_cast<size_t>(n)) != 1 ||
      gm::SM3_Update(&sm3, x2y2 + kCoordinateSize, kCoordinateSize) != 1 ||
      gm::SM3_Final(c3, &sm3) != 1) {
    OPENSSL_cleanse(&sm3, sizeof(sm3));
    wipe_x2y2();
    return 0;
  }
  OPENSSL_cleanse(&sm3, sizeof(sm3));
  wipe_x2y2();
  out[0] = 0x04;
  std::memcpy(out + 1, c1_bytes, sizeof(c1_bytes));
  std::memcpy(out + 1 + sizeof(c1_bytes), c3, sizeof(c3));
  unsigned char* c2 = out + 1 + sizeof(c1_bytes) + sizeof(c3);
  for (int i = 0; i < n; ++i) c2[i] = message[i] ^ key_stream.data()[i];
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
