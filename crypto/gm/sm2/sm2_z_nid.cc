/*
 * Computes Z for a curve chosen by its identifier, reading a, b and the base point from the
 * library's group and leaving the hashing to SM2_compute_Z. The _bin variant first converts
 * 32-byte coordinates to numbers.
 */
#include "gm/sm2.h"
#include "gm/sm2_kx.h"
#include "gm/sm_objects.h"
#include "ossl_ptr.h"
#include "sm2_bytes.h"

namespace gm {

int SM2_compute_Z_nid(int curve_nid, const unsigned char* id, int idlen,
                      const BIGNUM* x, const BIGNUM* y, unsigned char z[32]) {
  // Without this test, the cast to size_t below would turn -1 into the largest size.
  if (idlen < 0) return 0;
  sm2::ErrorQueueScope quiet;
  // The coefficients and base point come from the curve's own group.
  sm2::GroupPtr group(SM2_group_new(curve_nid));
  sm2::BnCtxFrame ctx;
  BIGNUM* a = ctx.next();
  BIGNUM* b = ctx.next();
  BIGNUM* xG = ctx.next();
  BIGNUM* yG = ctx.next();
  // The group is tested first, since the calls after it use it. The null argument skips the prime,
  // which Z does not include.
  if (!group || !yG ||
      !EC_GROUP_get_curve(group.get(), nullptr, a, b, ctx.get()) ||
      !EC_POINT_get_affine_coordinates(group.get(),
                                       EC_GROUP_get0_generator(group.get()),
                                       xG, yG, ctx.get()))
    return 0;
  return SM2_compute_Z(id, static_cast<size_t>(idlen), a, b, xG, yG, x, y, z);
}

int SM2_compute_Z_nid_bin(int curve_nid, const unsigned char* id, int idlen,
                          const unsigned char x[32], const unsigned char y[32],
                          unsigned char z[32]) {
  sm2::BnPtr px(BN_new()), py(BN_new());
  if (!px || !py || !sm2::read_int32(x, px.get()) ||
      !sm2::read_int32(y, py.get()))
    return 0;
  return SM2_compute_Z_nid(curve_nid, id, idlen, px.get(), py.get(), z);
}

}  // namespace gm
