/*
 * Generates SM2 key pairs, as big numbers on a named curve or as 32-byte strings on ChinaSM2256.
 * The byte form runs the big-number form and converts its results.
 */
#include "gm/sm2.h"
#include "gm/sm_objects.h"
#include "ossl_ptr.h"
#include "sm2_curve.h"
#include "sm2_nonce.h"

namespace gm {

int SM2_generate_key_bn(BIGNUM* d, BIGNUM* x, BIGNUM* y, int curve_nid) {
  if (d == nullptr || x == nullptr || y == nullptr) return 0;
  sm2::ErrorQueueScope quiet;
  sm2::Curve curve;
  sm2::BnCtxFrame ctx;
  BIGNUM* key = ctx.next();
  BIGNUM* below = ctx.next();
  // Testing only the last number relies on next() giving null again once it has failed, as
  // BN_CTX_get does.
  if (!below || !curve.Open(curve_nid, sm2::CurveSet::kAnyNamed)) return 0;
  sm2::Curve::Point pub;
  BN_set_flags(key, BN_FLG_CONSTTIME);
  // An SM2 signing key must stay below n - 1, where 1 + d has no inverse.
  if (!BN_sub(below, curve.order(), BN_value_one()) ||
      !sm2::random_nonce(key, below, nullptr) ||
      !curve.MultiplyBase(key, &pub, ctx) || !curve.Coordinates(pub, x, y, ctx))
    return 0;
  // d is copied last, once the public point is in x and y, so a return of 0 may leave x and y
  // changed but never comes with a new key in d.
  return BN_copy(d, key) != nullptr;
}

int SM2_generate_key(unsigned char d[32], unsigned char x[32],
                     unsigned char y[32]) {
  if (d == nullptr || x == nullptr || y == nullptr) return 0;
  sm2::BnPtr key(BN_secure_new()), px(BN_new()), py(BN_new());
  if (!key || !px || !py ||
      !SM2_generate_key_bn(key.get(), px.get(), py.get(),
                           sm_nid(SmObject::ChinaSM2256)))
    return 0;
  // The three conversions run in order, so if a later one fails, the earlier arrays are already
  // filled. The caller must discard all three on 0.
  return SM2_bn2bin32(key.get(), d) && SM2_bn2bin32(px.get(), x) &&
         SM2_bn2bin32(py.get(), y);
}

}  // namespace gm
