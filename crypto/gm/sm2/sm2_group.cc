/*
 * Sorts curve identifiers into the two SM2 curves, built by SM2_group_new, and the rest, which are
 * left to the library's own table.
 */
#include "sm2_group.h"

#include <openssl/objects.h>

#include "gm/sm_objects.h"

namespace gm::sm2 {

bool is_sm2_curve(int curve_nid) {
  // Without the first test, NID_undef would match an sm_nid result that is itself undefined.
  return curve_nid != NID_undef &&
         (curve_nid == sm_nid(SmObject::ChinaSM2256) ||
          curve_nid == sm_nid(SmObject::ChinaSM2TEST256));
}

EC_GROUP* group_new_any(int curve_nid) {
  if (is_sm2_curve(curve_nid)) return SM2_group_new(curve_nid);
  return EC_GROUP_new_by_curve_name(curve_nid);
}

}  // namespace gm::sm2
