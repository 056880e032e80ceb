/*
 * Tells whether (x, y) is a point of a named curve; null coordinates, an unopened curve and a
 * refused point all give zero.
 */
#include "gm/sm2.h"
#include "ossl_ptr.h"
#include "sm2_curve.h"

namespace gm {

int SM2_point_is_on_curve(const BIGNUM* x, const BIGNUM* y, int curve_nid) {
  if (x == nullptr || y == nullptr) return 0;
  sm2::ErrorQueueScope quiet;
  sm2::Curve curve;
  sm2::BnCtxFrame ctx;
  sm2::Curve::Point point;
  return ctx && curve.Open(curve_nid, sm2::CurveSet::kAnyNamed) &&
         curve.SetPoint(x, y, &point, ctx);
}

}  // namespace gm
