#include <openssl/ecerr.h>

#include <initializer_list>

#include "gm/sm2.h"
#include "gm/sm_objects.h"
#include "gm_error.h"
#include "ossl_ptr.h"
#include "sm2_bytes.h"
#include "sm2_group.h"
#include "sm2_nonce.h"

namespace gm {
namespace sm2 {
namespace {

constexpr char kSign[] = "SM2_do_sign";

// Writes (1 + d)^-1 mod n to `inverse`, by Fermat's little theorem so that
// the time taken does not depend on d. Fails when 1 + d = 0 mod n.
int inverse_of_one_plus(BIGNUM* inverse, const BIGNUM* d, const BIGNUM* n,
                        BN_MONT_CTX* mont, const BnCtxFrame& ctx) {
  BIGNUM* one_plus_d = ctx.next();
  BIGNUM* n_minus_2 = ctx.next();
  if (!n_minus_2) return 0;
  BN_set_flags(one_plus_d, BN_FLG_CONSTTIME);
  return BN_mod_add(one_plus_d, d, BN_value_one(), n, ctx.get()) &&
         !BN_is_zero(one_plus_d) && BN_copy(n_minus_2, n) &&
         BN_sub_word(n_minus_2, 2) &&
         BN_mod_exp_mont_consttime(inverse, one_plus_d, n_minus_2, n, ctx.get(),
                                   mont);
}

}  // namespace

ECDSA_SIG* do_sign_with_nonce(const BIGNUM* e, const BIGNUM* d, int curve_nid,
                              NonceSource next_nonce, void* arg) {
  if (e == nullptr || d == nullptr || !is_sm2_curve(curve_nid)) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionDoSign, ERR_R_PASSED_NULL_PARAMETER,
             kSign);
    return nullptr;
  }
  GroupPtr group(SM2_group_new(curve_nid));
  if (!group) {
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
  BIGNUM* x1 = ctx.next();
  BIGNUM* key = ctx.next();
  BIGNUM* key_mont = ctx.next();
  BIGNUM* inverse = ctx.next();
  BIGNUM* inverse_mont = ctx.next();
  BIGNUM* rd = ctx.next();
  BIGNUM* scratch = ctx.next();
  if (!scratch) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_MALLOC_FAILURE,
             kSign);
    return nullptr;
  }
  const BIGNUM* n = EC_GROUP_get0_order(group.get());
  BN_MONT_CTX* mont = EC_GROUP_get_mont_data(group.get());
  PointPtr kG(EC_POINT_new(group.get()));
  if (BN_is_zero(n) || mont == nullptr || !kG) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_EC_LIB, kSign);
    return nullptr;
  }
  for (BIGNUM* secret : {k, key, key_mont, inverse, inverse_mont, rd, scratch})
    BN_set_flags(secret, BN_FLG_CONSTTIME);
  // Both factors that depend only on d, kept in Montgomery form so that each
  // product below is one Montgomery multiplication.
  if (!BN_nnmod(key, d, n, ctx.get()) ||
      !BN_to_montgomery(key_mont, key, mont, ctx.get()) ||
      !inverse_of_one_plus(inverse, key, n, mont, ctx) ||
      !BN_to_montgomery(inverse_mont, inverse, mont, ctx.get())) {
    GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_BN_LIB, kSign);
    return nullptr;
  }
  for (;;) {
    if (!next_nonce(k, n, arg)) {
      GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup,
               kEcdsaReasonRandomNumberGenerationFailed, kSign);
      return nullptr;
    }
    if (!EC_POINT_mul(group.get(), kG.get(), k, nullptr, nullptr, ctx.get()) ||
        !EC_POINT_get_affine_coordinates(group.get(), kG.get(), x1, nullptr,
                                         ctx.get())) {
      GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_EC_LIB, kSign);
      return nullptr;
    }
    // r = (e + x1) mod n; s = (1 + d)^-1 (k - r d) mod n.
    if (!BN_mod_add(r.get(), e, x1, n, ctx.get()) ||
        !BN_add(scratch, r.get(), k)) {
      GM_RAISE(ERR_LIB_ECDSA, kEcdsaFunctionSignSetup, ERR_R_BN_LIB, kSign);
      return nullptr;
    }
    if (BN_is_zero(r.get()) || BN_cmp(scratch, n) == 0) continue;
    if (!BN_mod_mul_montgomery(rd, r.get(), key_mont, mont, ctx.get()) ||
        !BN_mod_sub_quick(scratch, k, rd, n) ||
        !BN_mod_mul_montgomery(s.get(), scratch, inverse_mont, mont,
                               ctx.get())) {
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
      !sm2::read_int32(d, key.get()))
    return 0;
  sm2::SigPtr sig(
      SM2_do_sign(digest.get(), key.get(), sm_nid(SmObject::ChinaSM2256)));
  return sig && SM2_bn2bin32(ECDSA_SIG_get0_r(sig.get()), r) &&
         SM2_bn2bin32(ECDSA_SIG_get0_s(sig.get()), s);
}

}  // namespace gm
