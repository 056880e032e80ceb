/*
 * Holds the separate steps of the SM2 key exchange: making the ephemeral pair, shortening an x
 * coordinate, combining the secrets into t, and computing the shared point U. SM2_kx_order_bits
 * derives the width w from a group order, and SM2_kx_bn_and is a plain bitwise AND. Each function
 * checks its own arguments and returns 0 on failure, so the steps can be called singly or chained.
 */
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "gm/sm2.h"
#include "gm/sm2_kx.h"
#include "gm/sm_objects.h"
#include "ossl_ptr.h"
#include "sm2_curve.h"
#include "sm2_nonce.h"

namespace gm {

int SM2_kx_gen_ephemeral(BIGNUM* r, BIGNUM* x, BIGNUM* y, int curve_nid) {
  if (r == nullptr || x == nullptr || y == nullptr) return 0;
  sm2::ErrorQueueScope quiet;
  sm2::Curve curve;
  sm2::BnCtxFrame ctx;
  BIGNUM* key = ctx.next();
  if (!key || !curve.Open(curve_nid, sm2::CurveSet::kSm2)) return 0;
  sm2::Curve::Point point;
  BN_set_flags(key, BN_FLG_CONSTTIME);
  if (!sm2::random_nonce(key, curve.order(), nullptr) ||
      !curve.MultiplyBase(key, &point, ctx) ||
      !curve.Coordinates(point, x, y, ctx))
    return 0;
  // The secret is worked on in a flagged temporary and reaches r only after the public point has
  // been written.
  return BN_copy(r, key) != nullptr;
}

int SM2_kx_xbar(BIGNUM* out, const BIGNUM* x, int w) {
  if (out == nullptr || x == nullptr || w < 0 || BN_is_negative(x)) return 0;
  sm2::ErrorQueueScope quiet;
  // x AND (2^w - 1) is below 2^w, so adding 2^w sets bit w.
  if (BN_copy(out, x) == nullptr) return 0;
  // BN_mask_bits reports failure for a number that is already shorter than the mask, so short
  // values skip it. For w = 4, x = 45 is masked to 13 and becomes 29 with bit 4 set; x = 5 stays
  // as it is and becomes 21.
  if (BN_num_bits(out) > w && !BN_mask_bits(out, w)) return 0;
  return BN_set_bit(out, w);
}

int SM2_kx_bn_and(BIGNUM* out, const BIGNUM* a, const BIGNUM* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return 0;
  sm2::ErrorQueueScope quiet;
  // Bytes from the low end, over the shorter of the two.
  const auto a_len = static_cast<unsigned>(BN_num_bytes(a));
  const auto b_len = static_cast<unsigned>(BN_num_bytes(b));
  // Bytes of the longer number above this length would meet zeros, so they are left out. For
  // 0x1234 and 0xFF, len is 1 and the result is 0x34. If either number is zero, len is 0 and so is
  // the result.
  const unsigned len = std::min(a_len, b_len);
  std::vector<unsigned char> x(a_len), y(b_len), both(len);
  BN_bn2bin(a, x.data());
  BN_bn2bin(b, y.data());
  for (unsigned i = 1; i <= len; ++i)
    both[len - i] = x[a_len - i] & y[b_len - i];
  return BN_bin2bn(both.data(), static_cast<int>(len), out) != nullptr;
}

// Finds the least w, at least 1, with 2^w >= n, and refuses n below 2. For n = 16, n - 1 = 15 has
// 4 bits and w is 4; for n = 17, n - 1 = 16 has 5 bits and w is 5.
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

// Computes t = (d + xbar r) mod n. For d = 5, xbar = 3, r = 4 and n = 7, the product 12 reduces to
// 5, and 5 + 5 = 10 gives 3. The inputs are const, so the constant-time flag is set on private
// copies, and out changes only when the whole chain has succeeded.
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

// Computes the shared point U from the peer's static point (xB, yB) and ephemeral point (x2, y2).
// The point at infinity is refused twice: for the sum, which vanishes when the static point is the
// negative of [x2bar]RB, and for U, which vanishes when h t is zero modulo the order. It has no
// affine coordinates to derive a key from.
int SM2_kx_compute_U(BIGNUM* xU, BIGNUM* yU, const BIGNUM* xB,
                     const BIGNUM* yB, const BIGNUM* x2, const BIGNUM* y2,
                     const BIGNUM* h, const BIGNUM* t, const BIGNUM* x2bar,
                     int curve_nid) {
  if (xU == nullptr || yU == nullptr || xB == nullptr || yB == nullptr ||
      x2 == nullptr || y2 == nullptr || h == nullptr || t == nullptr ||
      x2bar == nullptr)
    return 0;
  sm2::ErrorQueueScope quiet;
  sm2::Curve curve;
  sm2::BnCtxFrame ctx;
  BIGNUM* ht = ctx.next();
  if (!ht || !curve.Open(curve_nid, sm2::CurveSet::kSm2)) return 0;
  sm2::Curve::Point peer_static, peer_ephemeral, multiple, sum, u;
  if (!curve.SetPoint(xB, yB, &peer_static, ctx) ||
      !curve.SetPoint(x2, y2, &peer_ephemeral, ctx))
    return 0;
  BN_set_flags(ht, BN_FLG_CONSTTIME);
  // U = [h t](PB + [x2bar]RB): the public scalar first, then the secret one
  // on the sum.
  if (!curve.Multiply(peer_ephemeral, x2bar, &multiple, ctx) ||
      !curve.Add(multiple, peer_static, &sum, ctx) || curve.IsAtInfinity(sum) ||
      !BN_mod_mul(ht, h, t, curve.order(), ctx.get()) ||
      !curve.Multiply(sum, ht, &u, ctx) || curve.IsAtInfinity(u))
    return 0;
  return curve.Coordinates(u, xU, yU, ctx);
}

}  // namespace gm
