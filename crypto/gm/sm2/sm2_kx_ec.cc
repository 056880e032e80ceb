// EC_KEY and its accessors are deprecated in 3.0 but remain its public key
// objects for callers of the legacy EC interface.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/ec.h>

#include "gm/sm2.h"
#include "gm/sm2_kx.h"
#include "gm/sm_objects.h"
#include "gm_error.h"
#include "ossl_ptr.h"

namespace gm {
namespace {

constexpr char kComputeKeyEc[] = "SM2_kx_compute_key_ec";

// Returns 0 so that a caller can raise the error and leave in one statement.
int Refuse(int reason) {
  GM_RAISE(ERR_LIB_ECDH, kEcdhFunctionComputeKey, reason, kComputeKeyEc);
  return 0;
}

}  // namespace

// Runs the key agreement on EC_KEY objects: it takes the private numbers and affine coordinates
// out of them, computes both parties' Z values with SM2_compute_Z_default, and hands everything to
// SM2_kx_compute_key. klen is in bits, as SM2_KDF takes it.
int SM2_kx_compute_key_ec(unsigned char* K, int klen, const EC_POINT* RB,
                          const EC_POINT* PB, const EC_KEY* own_ephemeral,
                          const EC_KEY* own_static, int initiator) {
  const BIGNUM* r =
      own_ephemeral ? EC_KEY_get0_private_key(own_ephemeral) : nullptr;
  const BIGNUM* d = own_static ? EC_KEY_get0_private_key(own_static) : nullptr;
  if (r == nullptr || d == nullptr) return Refuse(kEcdhReasonNoPrivateValue);

  sm2::BnCtxFrame ctx;
  BIGNUM* x1 = ctx.next();
  BIGNUM* y1 = ctx.next();
  BIGNUM* xA = ctx.next();
  BIGNUM* yA = ctx.next();
  BIGNUM* x2 = ctx.next();
  BIGNUM* y2 = ctx.next();
  BIGNUM* xB = ctx.next();
  BIGNUM* yB = ctx.next();
  bool have_points;
  {
    // The scope ends with this block, so Refuse raises its error outside it. The group of
    // own_ephemeral serves for all four points, and yB is tested first because it was the last
    // number taken from the frame.
    sm2::ErrorQueueScope quiet;
    const EC_GROUP* group = EC_KEY_get0_group(own_ephemeral);
    const EC_POINT* R1 = EC_KEY_get0_public_key(own_ephemeral);
    const EC_POINT* PA = EC_KEY_get0_public_key(own_static);
    have_points =
        yB && group && R1 && PA && RB && PB &&
        EC_POINT_get_affine_coordinates(group, R1, x1, y1, ctx.get()) &&
        EC_POINT_get_affine_coordinates(group, PA, xA, yA, ctx.get()) &&
        EC_POINT_get_affine_coordinates(group, RB, x2, y2, ctx.get()) &&
        EC_POINT_get_affine_coordinates(group, PB, xB, yB, ctx.get());
  }
  if (!have_points) return Refuse(kEcdhReasonPointArithmeticFailure);

  unsigned char own_x[32], own_y[32], peer_x[32], peer_y[32];
  unsigned char own_z[32], peer_z[32];
  if (!SM2_bn2bin32(xA, own_x) || !SM2_bn2bin32(yA, own_y) ||
      !SM2_bn2bin32(xB, peer_x) || !SM2_bn2bin32(yB, peer_y) ||
      !SM2_compute_Z_default(own_x, own_y, own_z) ||
      !SM2_compute_Z_default(peer_x, peer_y, peer_z))
    return 0;
  // The initiator's Z must come first on both sides, or the two would derive different keys. If A
  // initiates, A passes its own_z as za, and B, with initiator 0, passes its peer_z, which is the
  // same value. Any initiator other than 1 means the responder.
  const unsigned char* za = initiator == 1 ? own_z : peer_z;
  const unsigned char* zb = initiator == 1 ? peer_z : own_z;
  // The curve is fixed here instead of being read from the keys, and SM2_kx_compute_key tests both
  // peer points against it.
  if (!SM2_kx_compute_key(sm_nid(SmObject::ChinaSM2256), x1, y1, r, xA, yA, d,
                          za, x2, y2, xB, yB, zb, klen, K))
    return Refuse(kEcdhReasonKdfFailed);
  return 1;
}

}  // namespace gm
