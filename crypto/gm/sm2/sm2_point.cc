#include "gm/sm2.h"
#include "ossl_ptr.h"
#include "sm2_group.h"

namespace gm {

int SM2_point_is_on_curve(const BIGNUM* x, const BIGNUM* y, int curve_nid) {
  if (x == nullptr || y == nullptr) return 0;
  sm2::ErrorQueueScope quiet;
  sm2::GroupPtr group(sm2::group_new_any(curve_nid));
  if (!group) return 0;
  sm2::PointPtr point(EC_POINT_new(group.get()));
  if (!point ||
      !EC_POINT_set_affine_coordinates(group.get(), point.get(), x, y, nullptr))
    return 0;
  return EC_POINT_is_on_curve(group.get(), point.get(), nullptr) == 1;
}

}  // namespace gm
