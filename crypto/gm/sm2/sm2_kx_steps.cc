#include <algorithm>
#include <initializer_list>
#include <vector>

#include "gm/sm2.h"
#include "gm/sm2_kx.h"
#include "gm/sm_objects.h"
#include "ossl_ptr.h"
#include "sm2_nonce.h"

namespace gm {
namespace {

// The point (x, y) of `group`, or null when it is not on the curve (which
// the setter refuses too, but does not promise to).
sm2::PointPtr NewPoint(const EC_GROUP* group, const BIGNUM* x, const BIGNUM* y,
                       BN_CTX* ctx) {
  sm2::PointPtr point(EC_POINT_new(group));
  if (!point ||
      !EC_POINT_set_affine_coordinates(group, point.get(), x, y, ctx) ||
      EC_POINT_is_on_curve(group, point.get(), ctx) != 1)
    return nullptr;
  return point;
}

}  // namespace

int SM2_kx_gen_ephemeral(BIGNUM* r, BIGNUM* x, BIGNUM* y, int curve_nid) {
  if (r == nullptr || x == nullptr || y == nullptr) return 0;
  sm2::ErrorQueueScope quiet;
  sm2::GroupPtr group(SM2_group_new(curve_nid));
  sm2::BnCtxFrame ctx;
  BIGNUM* key = ctx.next();
  if (!group || !key) return 0;
  sm2::PointPtr point(EC_POINT_new(group.get()));
  BN_set_flags(key, BN_FLG_CONSTTIME);
  if (!point ||
      !sm2::random_nonce(key, EC_GROUP_get0_order(group.get()), nullptr) ||
      !EC_POINT_mul(group.get(), point.get(), key, nullptr, nullptr,
                    ctx.get()) ||
      !EC_POINT_get_affine_coordinates(group.get(), point.get(), x, y,
                                       ctx.get()))
    return 0;
  return BN_copy(r, key) != nullptr;
}

int SM2_kx_xbar(BIGNUM* out, const BIGNUM* x, int w) {
  if (out == nullptr || x == nullptr || w < 0 || BN_is_negative(x)) return 0;
  sm2::ErrorQueueScope quiet;
  // x AND (2^w - 1) is below 2^w, so adding 2^w sets bit w.
  if (BN_copy(out, x) == nullptr) return 0;
  if (BN_num_bits(out) > w && !BN_mask_bits(out, w)) return 0;
  return BN_set_bit(out, w);
}

int SM2_kx_bn_and(BIGNUM* out, const BIGNUM* a, const BIGNUM* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return 0;
  sm2::ErrorQueueScope quiet;
  // Bytes from the low end, over the shorter of the two.
  const auto a_len = static_cast<unsigned>(BN_num_bytes(a));
  const auto b_len = static_cast<unsigned>(BN_num_bytes(b));
  const unsigned len = std::min(a_len, b_len);
  std::vector<unsigned char> x(a_len), y(b_len), both(len);
  BN_bn2bin(a, x.data());
  BN_bn2bin(b, y.data());
  for (unsigned i = 1; i <= len; ++i)
    both[len - i] = x[a_len - i] & y[b_len - i];
  return BN_bin2bn(both.data(), static_cast<int>(len), out) != nullptr;
}

int SM2_kx_order_bits(const BIGNUM* n, int* w) {
  if (n == nullptr || w == nullptr || BN_is_negative(n) || BN_num_bits(n) < 2)
    return 0;
  // 2^w >= n exactly when 2^w > n - 1, that is when w >= bits(n - 1).
  sm2::ErrorQueueScope quiet;
  sm2::BnPtr below(BN_dup(n));
  if (!below || !BN_sub_word(below.get(), 1)) return 0;
  *w = std::max(1, BN_num_bits(below.get()));
  return 1;
}

int SM2_kx_compute_t(BIGNUM* out, const BIGNUM* d, const BIGNUM* xbar,
                     const BIGNUM* r, const BIGNUM* n) {
  if (out == nullptr || d == nullptr || xbar == nullptr || r == nullptr ||
      n == nullptr || BN_is_zero(n) || BN_is_negative(n))
    return 0;
  sm2::ErrorQueueScope quiet;
  sm2::BnCtxFrame ctx;
  BIGNUM* key = ctx.next();
  BIGNUM* ephemeral = ctx.next();
  BIGNUM* t = ctx.next();
  if (!t) return 0;
  for (BIGNUM* secret : {key, ephemeral, t})
    BN_set_flags(secret, BN_FLG_CONSTTIME);
  return BN_copy(key, d) && BN_copy(ephemeral, r) &&
         BN_mod_mul(t, xbar, ephemeral, n, ctx.get()) &&
         BN_mod_add(t, t, key, n, ctx.get()) && BN_copy(out, t);
}

int SM2_kx_compute_U(BIGNUM* xU, BIGNUM* yU, const BIGNUM* xB,
                     const BIGNUM* yB, const BIGNUM* x2, const BIGNUM* y2,
                     const BIGNUM* h, const BIGNUM* t, const BIGNUM* x2bar,
                     int curve_nid) {
  if (xU == nullptr || yU == nullptr || xB == nullptr || yB == nullptr ||
      x2 == nullptr || y2 == nullptr || h == nullptr || t == nullptr ||
      x2bar == nullptr)
    return 0;
  sm2::ErrorQueueScope quiet;
  sm2::GroupPtr group(SM2_group_new(curve_nid));
  sm2::BnCtxFrame ctx;
  BIGNUM* ht = ctx.next();
  if (!group || !ht) return 0;
  const EC_GROUP* g = group.get();
  sm2::PointPtr peer_static = NewPoint(g, xB, yB, ctx.get());
  sm2::PointPtr peer_ephemeral = NewPoint(g, x2, y2, ctx.get());
  sm2::PointPtr sum(EC_POINT_new(g)), u(EC_POINT_new(g));
  if (!peer_static || !peer_ephemeral || !sum || !u) return 0;
  BN_set_flags(ht, BN_FLG_CONSTTIME);
  // U = [h t](PB + [x2bar]RB): the public scalar first, then the secret one
  // on the sum.
  if (!EC_POINT_mul(g, sum.get(), nullptr, peer_ephemeral.get(), x2bar,
                    ctx.get()) ||
      !EC_POINT_add(g, sum.get(), sum.get(), peer_static.get(), ctx.get()) ||
      EC_POINT_is_at_infinity(g, sum.get()) ||
      !BN_mod_mul(ht, h, t, EC_GROUP_get0_order(g), ctx.get()) ||
      !EC_POINT_mul(g, u.get(), nullptr, sum.get(), ht, ctx.get()) ||
      EC_POINT_is_at_infinity(g, u.get()))
    return 0;
  return EC_POINT_get_affine_coordinates(g, u.get(), xU, yU, ctx.get());
}

}  // namespace gm
