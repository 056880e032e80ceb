/*
 * Computes the shared key of the SM2 key exchange from one party's secrets and the other's public
 * points. SM2_kx_compute_key chains the steps SM2_kx_xbar, SM2_kx_compute_t and SM2_kx_compute_U,
 * then derives K from the resulting point and both Z values. SM2_kx_compute_key_bin does the same
 * for 32-byte inputs, after turning them into numbers.
 */
#include <cstring>

#include "gm/sm2.h"
#include "gm/sm2_kx.h"
#include "gm/sm_objects.h"
#include "ossl_ptr.h"
#include "sm2_bytes.h"

namespace gm {

// Arguments 1 are this party's and arguments 2 and B the peer's, but ZA and ZB go by role: ZA is
// the initiator's on both sides. The unnamed parameters are not used and may be null. klen is in
// bits, so K receives klen / 8 bytes.
int SM2_kx_compute_key(int curve_nid, const BIGNUM* x1, const BIGNUM* /*y1*/,
                       const BIGNUM* r, const BIGNUM* /*xA*/,
                       const BIGNUM* /*yA*/, const BIGNUM* d,
                       const unsigned char ZA[32], const BIGNUM* x2,
                       const BIGNUM* y2, const BIGNUM* xB, const BIGNUM* yB,
                       const unsigned char ZB[32], int klen,
                       unsigned char* K) {
  if (x1 == nullptr || r == nullptr || d == nullptr || ZA == nullptr ||
      ZB == nullptr || K == nullptr || klen < 1)
    return 0;
  // Both peer points are outside input: neither takes part in any arithmetic
  // unless it lies on the curve.
  if (!SM2_point_is_on_curve(x2, y2, curve_nid) ||
      !SM2_point_is_on_curve(xB, yB, curve_nid))
    return 0;
  sm2::ErrorQueueScope quiet;
  sm2::GroupPtr group(SM2_group_new(curve_nid));
  sm2::BnCtxFrame ctx;
  BIGNUM* x1bar = ctx.next();
  BIGNUM* x2bar = ctx.next();
  BIGNUM* t = ctx.next();
  BIGNUM* xU = ctx.next();
  BIGNUM* yU = ctx.next();
  if (!group || !yU) return 0;
  // xU || yU || ZA || ZB, the key derivation's input.
  sm2::SecretBytes<128> shared;
  unsigned char* input = shared.data();
  // With t = d + x1bar r, the point U is [t](PB + [x2bar]RB). The sum in brackets is the generator
  // times the peer's own t, so both parties reach the generator times the product of the two t
  // values. The order is fixed: t needs x1bar, and U needs t and x2bar.
  if (!SM2_kx_xbar(x1bar, x1, SM2_KX_W) ||
      !SM2_kx_compute_t(t, d, x1bar, r, EC_GROUP_get0_order(group.get())) ||
      !SM2_kx_xbar(x2bar, x2, SM2_KX_W) ||
      !SM2_kx_compute_U(xU, yU, xB, yB, x2, y2, BN_value_one(), t, x2bar,
                        curve_nid) ||
      !SM2_bn2bin32(xU, input) || !SM2_bn2bin32(yU, input + 32))
    return 0;
  // The coordinates of U fill bytes 0 to 63, ZA 64 to 95 and ZB 96 to 127. Both parties must hash
  // the same 128 bytes.
  std::memcpy(input + 64, ZA, 32);
  std::memcpy(input + 96, ZB, 32);
  // The derivation cannot fail for a klen of 1 or more, so K is written only
  // on success.
  return SM2_KDF(input, 128, static_cast<unsigned int>(klen), K);
}

int SM2_kx_compute_key_bin(
    int curve_nid, const unsigned char x1[32], const unsigned char* /*y1*/,
    const unsigned char r[32], const unsigned char* /*xA*/,
    const unsigned char* /*yA*/, const unsigned char d[32],
    const unsigned char ZA[32], const unsigned char x2[32],
    const unsigned char y2[32], const unsigned char xB[32],
    const unsigned char yB[32], const unsigned char ZB[32], int klen,
    unsigned char* K) {
  // The two secret numbers, r and d, are allocated with BN_secure_new; the others are public
  // values.
  sm2::BnPtr n_x1(BN_new()), n_r(BN_secure_new()), n_d(BN_secure_new());
  sm2::BnPtr n_x2(BN_new()), n_y2(BN_new()), n_xB(BN_new()), n_yB(BN_new());
  const struct {
    const unsigned char* bytes;
    BIGNUM* number;
  } numbers[] = {{x1, n_x1.get()}, {r, n_r.get()},   {d, n_d.get()},
                 {x2, n_x2.get()}, {y2, n_y2.get()}, {xB, n_xB.get()},
                 {yB, n_yB.get()}};
  // The first value that read_int32 refuses ends the call before any curve work, with K untouched.
  for (const auto& n : numbers)
    if (!sm2::read_int32(n.bytes, n.number)) return 0;
  return SM2_kx_compute_key(curve_nid, n_x1.get(), nullptr, n_r.get(),
                            nullptr, nullptr, n_d.get(), ZA, n_x2.get(),
                            n_y2.get(), n_xB.get(), n_yB.get(), ZB, klen, K);
}

}  // namespace gm
