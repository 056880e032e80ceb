/*
 * Checks a signature (r, s) on the number e against the public key (xA, yA). SM2_verify turns its
 * 32-byte strings into numbers and passes them to SM2_do_verify, which settles the arguments, the
 * curve, the key's point and the scalar ranges before the costly sum of two multiples. Setup
 * errors and mismatches alike return zero, and SM2_do_verify raises an error for either.
 */
#include <openssl/ecerr.h>

#include "gm/sm2.h"
#include "gm/sm_objects.h"
#include "gm_error.h"
#include "ossl_ptr.h"
#include "sm2_bytes.h"
#include "sm2_curve.h"
#include "sm2_group.h"

namespace gm {
namespace {

constexpr char kVerify[] = "SM2_do_verify";

int reject_signature() {
  GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionDoVerify, ERR_R_EC_LIB, kVerify);
  return 0;
}

// Accepts 1 to n - 1: for n = 7, 1 and 6 pass, while 0, 7 and -1 fail.
bool in_scalar_range(const BIGNUM* v, const BIGNUM* n) {
  return !BN_is_zero(v) && !BN_is_negative(v) && BN_cmp(v, n) < 0;
}

}  // namespace

int SM2_do_verify(const ECDSA_SIG* sig, const BIGNUM* xA, const BIGNUM* yA,
                  const BIGNUM* e, int curve_nid) {
  const BIGNUM* r = sig ? ECDSA_SIG_get0_r(sig) : nullptr;
  const BIGNUM* s = sig ? ECDSA_SIG_get0_s(sig) : nullptr;
  if (r == nullptr || s == nullptr || xA == nullptr || yA == nullptr ||
      e == nullptr || !sm2::is_sm2_curve(curve_nid)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionDoSign, ERR_R_PASSED_NULL_PARAMETER,
             kVerify);
    return 0;
  }
  sm2::Curve curve;
  if (!curve.Open(curve_nid, sm2::CurveSet::kSm2)) {
    GM_RAISE(ERR_LIB_EC, kEcdsaFunctionDoSign, EC_R_INVALID_CURVE, kVerify);
    return 0;
  }
  sm2::BnCtxFrame ctx;
  BIGNUM* t = ctx.next();
  BIGNUM* x1 = ctx.next();
  BIGNUM* expected_r = ctx.next();
  sm2::Curve::Point pub, sum;
  if (!expected_r || !curve.NewPoint(&pub) || !curve.NewPoint(&sum)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_MALLOC_FAILURE,
             kVerify);
    return 0;
  }
  const BIGNUM* n = curve.order();
  if (BN_is_zero(n)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_EC_LIB, kVerify);
    return 0;
  }
  if (!curve.SetPoint(xA, yA, &pub, ctx)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_BN_LIB, kVerify);
    return 0;
  }
  // This must precede the addition below: BN_mod_add_quick subtracts n at most once, so both
  // inputs have to be below n already. For n = 7, 5 + 4 = 9 becomes 2.
  if (!in_scalar_range(r, n) || !in_scalar_range(s, n))
    return reject_signature();
  // t = (r + s) mod n; (x1, y1) = [s]G + [t]PA; valid when (e + x1) mod n = r.
  if (!BN_mod_add_quick(t, r, s, n)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_BN_LIB, kVerify);
    return 0;
  }
  // t is zero exactly when r + s = n. [t]PA would then be the point at infinity, and the result
  // would not depend on the public key.
  if (BN_is_zero(t)) return reject_signature();
  if (!curve.SumOfMultiples(s, pub, t, &sum, ctx) ||
      !curve.Coordinates(sum, x1, nullptr, ctx) ||
      !BN_mod_add(expected_r, e, x1, n, ctx.get())) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_BN_LIB, kVerify);
    return 0;
  }
  // Both sides are reduced, so plain equality decides. An expected_r of zero never matches, as r
  // is at least 1.
  if (BN_cmp(expected_r, r) != 0) return reject_signature();
  return 1;
}

int SM2_verify(const unsigned char r[32], const unsigned char s[32],
               const unsigned char xA[32], const unsigned char yA[32],
               const unsigned char e[32]) {
  sm2::SigPtr sig(ECDSA_SIG_new());
  sm2::BnPtr sig_r(BN_new()), sig_s(BN_new()), x(BN_new()), y(BN_new()),
      digest(BN_new());
  if (!sig || !sig_r || !sig_s || !x || !y || !digest ||
      !sm2::read_int32(r, sig_r.get()) || !sm2::read_int32(s, sig_s.get()) ||
      !sm2::read_int32(xA, x.get()) || !sm2::read_int32(yA, y.get()) ||
      !sm2::read_int32(e, digest.get()))
    return 0;
  // ECDSA_SIG_set0 takes ownership of both numbers, hence the release; from here sig frees them.
  ECDSA_SIG_set0(sig.get(), sig_r.release(), sig_s.release());
  return SM2_do_verify(sig.get(), x.get(), y.get(), digest.get(),
                       sm_nid(SmObject::ChinaSM2256));
}

}  // namespace gm
