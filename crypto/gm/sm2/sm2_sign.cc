#include <openssl/ecerr.h>

#include "gm/sm2.h"
#include "gm/sm_objects.h"
#include "gm_error.h"
#include "ossl_ptr.h"
#include "sm2_bytes.h"
#include "sm2_curve.h"
#include "sm2_group.h"
#include "sm2_nonce.h"
#include "sm2_scalar.h"

namespace gm {
namespace sm2 {
namespace {

constexpr char kSign[] = "SM2_do_sign";

// The 32-byte form of `a` as a scalar; false when it does not fit. Writing
// the bytes takes the same time for every value of that size.
bool ToScalar(const BIGNUM* a, Scalar* out) {
  SecretBytes<32> bytes;
  if (BN_bn2binpad(a, bytes.data(), 32) != 32) return false;
  *out = FromBytes(bytes.data());
  return true;
}

// The values derived from the key and the nonce, wiped on every way out.
struct SigningSecrets {
  Scalar d;             // the key, reduced mod n
  Scalar d_mont;        // d in Montgomery form
  Scalar one_plus_d_mont;
  Scalar inverse_mont;  // (1 + d)^-1 in Montgomery form
  Scalar k;
  Scalar k_minus_rd;    // with s, as good as d
  Scalar s;
};

// d reduced mod n into `secrets`.
bool LoadKey(const BIGNUM* d, const BIGNUM* n, const ScalarField& field,
             const BnCtxFrame& ctx, SigningSecrets* secrets) {
  if (!ScalarFromBn(d, n, &secrets->d, ctx)) return false;
  secrets->d = field.Reduce(secrets->d);
  Scalar one{};
  one.limb[0] = 1;
  secrets->d_mont = field.ToMontgomery(secrets->d);
  secrets->one_plus_d_mont = field.ToMontgomery(field.Add(secrets->d, one));
  // d = n - 1 has no inverse; the branch tells only that the key is unusable.
  if (IsZero(secrets->one_plus_d_mont)) return false;
  secrets->inverse_mont = field.Inverse(secrets->one_plus_d_mont);
  return true;
}

}  // namespace

ECDSA_SIG* do_sign_with_nonce(const BIGNUM* e, const BIGNUM* d, int curve_nid,
                              NonceSource next_nonce, void* arg) {
  if (e == nullptr || d == nullptr || !is_sm2_curve(curve_nid)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionDoSign, ERR_R_PASSED_NULL_PARAMETER,
             kSign);
    return nullptr;
  }
  Curve curve;
  if (!curve.Open(curve_nid, CurveSet::kSm2)) {
    GM_RAISE(ERR_LIB_EC, kEcdsaFunctionDoSign, EC_R_INVALID_CURVE, kSign);
    return nullptr;
  }
  SigPtr sig(ECDSA_SIG_new());
  BnPtr r(BN_new()), s(BN_new());
  if (!sig || !r || !s) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionDoSign, ERR_R_MALLOC_FAILURE, kSign);
    return nullptr;
  }
  BnCtxFrame ctx;
  BIGNUM* k = ctx.next();
  BIGNUM* e_mod_n = ctx.next();
  if (!e_mod_n) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_MALLOC_FAILURE,
             kSign);
    return nullptr;
  }
  const BIGNUM* n = curve.order();
  Curve::Point kG;
  Scalar order;
  ScalarField field;
  if (BN_is_zero(n) || !curve.NewPoint(&kG) || !ToScalar(n, &order) ||
      !field.Init(order)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_EC_LIB, kSign);
    return nullptr;
  }
  BN_set_flags(k, BN_FLG_CONSTTIME);
  Wiped<SigningSecrets> secrets;
  // e is public and may have any size: the library reduces it, once.
  Scalar e_scalar;
  if (!LoadKey(d, n, field, ctx, &secrets.value) ||
      !BN_nnmod(e_mod_n, e, n, ctx.get()) || !ToScalar(e_mod_n, &e_scalar)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_BN_LIB, kSign);
    return nullptr;
  }
  SigningSecrets& secret = secrets.value;
  for (;;) {
    if (!next_nonce(k, n, arg)) {
      GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup,
               kEcdsaReasonRandomNumberGenerationFailed, kSign);
      return nullptr;
    }
    SecretBytes<64> x1y1;
    if (!curve.MultiplyBase(k, &kG, ctx) ||
        !curve.CoordinateBytes(kG, x1y1.data(), ctx)) {
      GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_EC_LIB, kSign);
      return nullptr;
    }
    if (!ToScalar(k, &secret.k)) {
      GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_BN_LIB, kSign);
      return nullptr;
    }
    secret.k = field.Reduce(secret.k);
    // r = (e + x1) mod n, in fixed width too (x1 < p < 2n), so that the
    // time spent on it tells nothing of x1 before r is out;
    // s = (1 + d)^-1 (k - r d) mod n.
    const Scalar r_scalar = field.Add(e_scalar, field.Reduce(FromBytes(x1y1.data())));
    // Either retry condition is public in effect: r is, and r + k = n is
    // as likely as guessing k.
    if (IsZero(r_scalar) || IsZero(field.Add(r_scalar, secret.k))) continue;
    secret.k_minus_rd = field.Sub(secret.k, field.Mul(r_scalar, secret.d_mont));
    secret.s = field.Mul(secret.k_minus_rd, secret.inverse_mont);
    unsigned char r_bytes[32], s_bytes[32];
    ToBytes(r_scalar, r_bytes);
    ToBytes(secret.s, s_bytes);
    if (!BN_bin2bn(r_bytes, 32, r.get()) || !BN_bin2bn(s_bytes, 32, s.get())) {
      GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_BN_LIB, kSign);
      return nullptr;
    }
    if (!BN_is_zero(s.get())) break;
  }
  ECDSA_SIG_set0(sig.get(), r.release(), s.release());
  return sig.release();
}

}  // namespace sm2

ECDSA_SIG* SM2_do_sign(const BIGNUM* e, const BIGNUM* d, int curve_nid) {
  return sm2::do_sign_with_nonce(e, d, curve_nid, sm2::random_nonce, nullptr);
}

int SM2_sign(const unsigned char e[32], const unsigned char d[32],
             unsigned char r[32], unsigned char s[32]) {
  if (r == nullptr || s == nullptr) return 0;
  sm2::BnPtr digest(BN_new()), key(BN_secure_new());
  if (!digest || !key || !sm2::read_int32(e, digest.get()) ||
      !sm2::read_secret(d, 32, key.get()))
    return 0;
  sm2::SigPtr sig(
      SM2_do_sign(digest.get(), key.get(), sm_nid(SmObject::ChinaSM2256)));
  return sig && SM2_bn2bin32(ECDSA_SIG_get0_r(sig.get()), r) &&
         SM2_bn2bin32(ECDSA_SIG_get0_s(sig.get()), s);
}

}  // namespace gm
