#include <gtest/gtest.h>
#include <openssl/ecerr.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "crypto/gm/sm2/sm2_nonce.h"
#include "gm/sm2.h"
#include "gm/sm3.h"
#include "sm2_test_util.h"

namespace gm::test {
namespace {

void ExpectOnlyError(int lib, int function_code, int reason, const char* func) {
  const auto errors = DrainErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].lib, lib);
  EXPECT_EQ(errors[0].reason, reason);
  EXPECT_EQ(errors[0].func, func);
  EXPECT_EQ(errors[0].data, "function code " + std::to_string(function_code));
}

// The one entry an invalid signature leaves: (ECDSA, do_verify, EC library).
void ExpectRejected() {
  ExpectOnlyError(ERR_LIB_ECDSA, 102, ERR_R_EC_LIB, "SM2_do_verify");
}

Sig MakeSig(const BIGNUM* r, const BIGNUM* s) {
  Sig sig(ECDSA_SIG_new());
  ECDSA_SIG_set0(sig.get(), BN_dup(r), BN_dup(s));
  return sig;
}

Bn RandomDigest() {
  Bytes e(32);
  RAND_bytes(e.data(), 32);
  return BnFromBytes(e);
}

TEST(Sm2SignatureExample, DigestSignatureAndSigningReproduceTheExample) {
  for (const auto& v : Sm2Vectors("R")) {
    SCOPED_TRACE(v.line());
    Bytes zm = v.Bytes("Z");
    const Bytes msg = v.Bytes("Msg");
    zm.insert(zm.end(), msg.begin(), msg.end());
    Bytes e(32);
    SM3_digest(zm.data(), zm.size(), e.data());
    EXPECT_EQ(e, v.Bytes("E"));
    const Sig sig = MakeSig(BnFromBytes(v.Bytes("R")).get(),
                            BnFromBytes(v.Bytes("S")).get());
    EXPECT_EQ(SM2_do_verify(sig.get(), BnFromBytes(v.Bytes("PubX")).get(),
                            BnFromBytes(v.Bytes("PubY")).get(),
                            BnFromBytes(e).get(), Sm2TestNid()),
              1);
    // Signing with the example's nonce gives the example's signature.
    FixedNonces nonce;
    nonce.ks.push_back(BnFromBytes(v.Bytes("K")));
    const Sig ours(sm2::do_sign_with_nonce(BnFromBytes(e).get(), BnFromBytes(v.Bytes("Priv")).get(),
                                           Sm2TestNid(), FixedNonces::Source, &nonce));
    ASSERT_TRUE(ours);
    EXPECT_EQ(Bytes32(ECDSA_SIG_get0_r(ours.get())), v.Bytes("R"));
    EXPECT_EQ(Bytes32(ECDSA_SIG_get0_s(ours.get())), v.Bytes("S"));
    // The example's key is the curve's: the same numbers on the other curve
    // fail.
    EXPECT_EQ(SM2_do_verify(sig.get(), BnFromBytes(v.Bytes("PubX")).get(),
                            BnFromBytes(v.Bytes("PubY")).get(),
                            BnFromBytes(e).get(), Sm2Nid()),
              0);
    ERR_clear_error();
  }
}

// x of [k]G.
Bn XOfMultipleOfG(const EC_GROUP* group, const BIGNUM* k) {
  Bn x(BN_new());
  EC_POINT* kG = EC_POINT_new(group);
  EC_POINT_mul(group, kG, k, nullptr, nullptr, nullptr);
  EC_POINT_get_affine_coordinates(group, kG, x.get(), nullptr, nullptr);
  EC_POINT_free(kG);
  return x;
}

// A key pair on the curve named by the parameter, a random digest e and its
// signature; the error queue starts empty.
class Sm2Signature : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ERR_clear_error();
    nid = CurveNid(GetParam());
    key = GenerateKey(nid);
    group.reset(SM2_group_new(nid));
    ASSERT_TRUE(group);
    n = EC_GROUP_get0_order(group.get());
    e = RandomDigest();
    sig.reset(SM2_do_sign(e.get(), key.d.get(), nid));
    ASSERT_TRUE(sig);
    r = ECDSA_SIG_get0_r(sig.get());
    s = ECDSA_SIG_get0_s(sig.get());
  }

  int Verify(const BIGNUM* sig_r, const BIGNUM* sig_s, const BIGNUM* digest) {
    return SM2_do_verify(MakeSig(sig_r, sig_s).get(), key.x.get(), key.y.get(),
                         digest, nid);
  }

  int nid = NID_undef;
  KeyPair key;
  Group group;
  const BIGNUM* n = nullptr;
  Bn e;
  Sig sig;
  const BIGNUM *r = nullptr, *s = nullptr;
};

TEST_P(Sm2Signature, SignedDigestVerifiesAndAnyFlippedBitBreaksIt) {
  EXPECT_EQ(Verify(r, s, e.get()), 1);
  EXPECT_EQ(ERR_peek_error(), 0u);
  for (int bit : {0, 100, 255}) {
    SCOPED_TRACE(bit);
    const auto flipped = [bit](const BIGNUM* v) {
      Bn copy = BnCopy(v);
      BN_is_bit_set(copy.get(), bit) ? BN_clear_bit(copy.get(), bit)
                                     : BN_set_bit(copy.get(), bit);
      return copy;
    };
    EXPECT_EQ(Verify(r, s, flipped(e.get()).get()), 0);
    ExpectRejected();
    EXPECT_EQ(Verify(flipped(r).get(), s, e.get()), 0);
    ExpectRejected();
    EXPECT_EQ(Verify(r, flipped(s).get(), e.get()), 0);
    ExpectRejected();
  }
  const KeyPair other = GenerateKey(nid);
  EXPECT_EQ(
      SM2_do_verify(sig.get(), other.x.get(), other.y.get(), e.get(), nid), 0);
  ExpectRejected();
}

TEST_P(Sm2Signature, ScalarsOutsideOneToNMinusOneAreInvalid) {
  Bn zero(BN_new()), r_plus_n(BN_new()), s_plus_n(BN_new());
  BN_add(r_plus_n.get(), r, n);
  BN_add(s_plus_n.get(), s, n);
  struct Case {
    const char* name;
    const BIGNUM *r, *s;
  } cases[] = {{"r = 0", zero.get(), s},
               {"s = 0", r, zero.get()},
               {"r = n", n, s},
               {"s = n", r, n},
               {"r + n, equal mod n", r_plus_n.get(), s},
               {"s + n, same point", r, s_plus_n.get()}};
  for (const Case& c : cases) {
    EXPECT_EQ(Verify(c.r, c.s, e.get()), 0) << c.name;
    ExpectRejected();
  }
}

TEST_P(Sm2Signature, PairWithRPlusSEqualToNIsInvalid) {
  // With t = 0 the check no longer involves the key: for any s, r = n - s
  // and e = r - x([s]G) would pass for every public key.
  const Bn forged_s = BnFromHex("1F2E3D4C5B6A7988");
  Bn forged_r(BN_new()), forged_e(BN_new());
  BN_sub(forged_r.get(), n, forged_s.get());
  BN_CTX* ctx = BN_CTX_new();
  BN_mod_sub(forged_e.get(), forged_r.get(),
             XOfMultipleOfG(group.get(), forged_s.get()).get(), n, ctx);
  BN_CTX_free(ctx);
  EXPECT_EQ(Verify(forged_r.get(), forged_s.get(), forged_e.get()), 0);
  ExpectRejected();
}

TEST_P(Sm2Signature, RefusedArgumentsPushTheirTriples) {
  const int kNullParameter = ERR_R_PASSED_NULL_PARAMETER;
  EXPECT_FALSE(Sig(SM2_do_sign(e.get(), key.d.get(), NID_X9_62_prime256v1)));
  ExpectOnlyError(ERR_LIB_ECDSA, 101, kNullParameter, "SM2_do_sign");
  EXPECT_FALSE(Sig(SM2_do_sign(e.get(), key.d.get(), NID_undef)));
  ExpectOnlyError(ERR_LIB_ECDSA, 101, kNullParameter, "SM2_do_sign");
  EXPECT_FALSE(Sig(SM2_do_sign(nullptr, key.d.get(), nid)));
  ExpectOnlyError(ERR_LIB_ECDSA, 101, kNullParameter, "SM2_do_sign");

  EXPECT_EQ(SM2_do_verify(sig.get(), key.x.get(), key.y.get(), e.get(),
                          NID_X9_62_prime256v1),
            0);
  ExpectOnlyError(ERR_LIB_ECDSA, 101, kNullParameter, "SM2_do_verify");
  EXPECT_EQ(SM2_do_verify(sig.get(), key.x.get(), nullptr, e.get(), nid), 0);
  ExpectOnlyError(ERR_LIB_ECDSA, 101, kNullParameter, "SM2_do_verify");
  Sig empty(ECDSA_SIG_new());
  EXPECT_EQ(SM2_do_verify(empty.get(), key.x.get(), key.y.get(), e.get(), nid),
            0);
  ExpectOnlyError(ERR_LIB_ECDSA, 101, kNullParameter, "SM2_do_verify");
}

TEST_P(Sm2Signature, PublicKeyOffTheCurveIsAnArithmeticFailure) {
  Bn y1 = BnCopy(key.y.get());
  BN_add_word(y1.get(), 1);
  EXPECT_EQ(SM2_do_verify(sig.get(), key.x.get(), y1.get(), e.get(), nid), 0);
  // Beneath ours lies the library's own report of the refused point.
  const auto errors = DrainErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].lib, ERR_LIB_EC);
  EXPECT_EQ(errors[0].reason, EC_R_POINT_IS_NOT_ON_CURVE);
  EXPECT_EQ(errors.back().lib, ERR_LIB_ECDSA);
  EXPECT_EQ(errors.back().reason, ERR_R_BN_LIB);
  EXPECT_EQ(errors.back().func, "SM2_do_verify");
  EXPECT_EQ(errors.back().data, "function code 103");
}

// The public key's coordinates are read modulo p, negative ones included,
// as the library's point setter reads them.
TEST_P(Sm2Signature, PublicKeyCoordinatesCountModuloP) {
  Bn p(BN_new());
  ASSERT_TRUE(EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, nullptr));
  Bn x_plus_p(BN_new()), y_minus_p(BN_new());
  BN_add(x_plus_p.get(), key.x.get(), p.get());
  BN_sub(y_minus_p.get(), key.y.get(), p.get());
  EXPECT_EQ(SM2_do_verify(sig.get(), x_plus_p.get(), key.y.get(), e.get(), nid), 1);
  EXPECT_EQ(SM2_do_verify(sig.get(), key.x.get(), y_minus_p.get(), e.get(), nid), 1);
}

TEST_P(Sm2Signature, KeyNMinusOneCannotSign) {
  Bn d = BnCopy(n);
  BN_sub_word(d.get(), 1);
  EXPECT_FALSE(Sig(SM2_do_sign(e.get(), d.get(), nid)));
  ExpectOnlyError(ERR_LIB_ECDSA, 103, ERR_R_BN_LIB, "SM2_do_sign");
}

TEST_P(Sm2Signature, NonceGivingRZeroIsReplaced) {
  // Choose the digest so that the first nonce gives r = 0; the second must
  // be used.
  FixedNonces nonces;
  nonces.ks.push_back(BnFromHex("1234567890ABCDEF"));
  nonces.ks.push_back(BnFromHex("FEDCBA0987654321"));
  Bn digest(BN_new()), expected_r(BN_new());
  BN_CTX* ctx = BN_CTX_new();
  BN_mod_sub(digest.get(), n,
             XOfMultipleOfG(group.get(), nonces.ks[0].get()).get(), n, ctx);
  BN_mod_add(expected_r.get(), digest.get(),
             XOfMultipleOfG(group.get(), nonces.ks[1].get()).get(), n, ctx);
  BN_CTX_free(ctx);

  const Sig replaced(sm2::do_sign_with_nonce(digest.get(), key.d.get(), nid,
                                             FixedNonces::Source, &nonces));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(nonces.next, 2u);
  EXPECT_EQ(BN_cmp(ECDSA_SIG_get0_r(replaced.get()), expected_r.get()), 0);
  EXPECT_EQ(SM2_do_verify(replaced.get(), key.x.get(), key.y.get(),
                          digest.get(), nid),
            1);

  // With no nonce left the draw fails.
  EXPECT_FALSE(Sig(sm2::do_sign_with_nonce(digest.get(), key.d.get(), nid,
                                           FixedNonces::Source, &nonces)));
  ExpectOnlyError(ERR_LIB_ECDSA, 103, 104, "SM2_do_sign");
}

// Nonces at the edges of the base-point multiplication: r comes from the
// library's [k]G and the signature verifies; a nonce of 0 or n, whose [k]G
// is the point at infinity, is a point-arithmetic failure, beneath which
// lies the library's report of the point at infinity.
TEST_P(Sm2Signature, EdgeNoncesSignWithTheLibrarysMultipleOfG) {
  BN_CTX* ctx = BN_CTX_new();
  for (const Bn& k : EdgeScalars(n)) {
    SCOPED_TRACE(Hex(k.get()));
    FixedNonces nonce;
    nonce.ks.push_back(BnCopy(k.get()));
    const Sig edge(sm2::do_sign_with_nonce(e.get(), key.d.get(), nid, FixedNonces::Source, &nonce));
    Bn k_mod_n(BN_new()), expected_r(BN_new());
    BN_nnmod(k_mod_n.get(), k.get(), n, ctx);
    if (BN_is_zero(k_mod_n.get())) {
      EXPECT_FALSE(edge);
      const auto errors = DrainErrors();
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[0].lib, ERR_LIB_EC);
      EXPECT_EQ(errors[0].reason, EC_R_POINT_AT_INFINITY);
      EXPECT_EQ(errors[1].lib, ERR_LIB_ECDSA);
      EXPECT_EQ(errors[1].reason, ERR_R_EC_LIB);
      EXPECT_EQ(errors[1].data, "function code 103");
      continue;
    }
    ASSERT_TRUE(edge);
    BN_mod_add(expected_r.get(), e.get(), XOfMultipleOfG(group.get(), k.get()).get(), n, ctx);
    EXPECT_EQ(BN_cmp(ECDSA_SIG_get0_r(edge.get()), expected_r.get()), 0);
    EXPECT_EQ(SM2_do_verify(edge.get(), key.x.get(), key.y.get(), e.get(), nid), 1);
  }
  BN_CTX_free(ctx);
}

INSTANTIATE_TEST_SUITE_P(BothCurves, Sm2Signature,
                         ::testing::Values("ChinaSM2256", "ChinaSM2TEST256"),
                         CurveName);

TEST(Sm2SignatureWrappers, RoundTripOnTheRecommendedCurve) {
  Bytes d(32), x(32), y(32), e(32), r(32), s(32);
  ASSERT_EQ(SM2_generate_key(d.data(), x.data(), y.data()), 1);
  RAND_bytes(e.data(), 32);
  ASSERT_EQ(SM2_sign(e.data(), d.data(), r.data(), s.data()), 1);
  EXPECT_EQ(SM2_verify(r.data(), s.data(), x.data(), y.data(), e.data()), 1);
  // The 32-byte form agrees with the core on the same numbers.
  const Sig sig = MakeSig(BnFromBytes(r).get(), BnFromBytes(s).get());
  EXPECT_EQ(SM2_do_verify(sig.get(), BnFromBytes(x).get(), BnFromBytes(y).get(),
                          BnFromBytes(e).get(), Sm2Nid()),
            1);
  e[31] ^= 1;
  EXPECT_EQ(SM2_verify(r.data(), s.data(), x.data(), y.data(), e.data()), 0);
  ERR_clear_error();
  EXPECT_EQ(SM2_generate_key(d.data(), nullptr, y.data()), 0);
  EXPECT_EQ(SM2_sign(e.data(), d.data(), nullptr, s.data()), 0);
}

// Keys are read behind a leading one byte that is cleared again; small keys,
// all leading zero bytes, show that nothing of it is left.
TEST(Sm2SignatureWrappers, KeysWithLeadingZeroBytesSign) {
  Group group(SM2_group_new(Sm2Nid()));
  ASSERT_TRUE(group);
  for (const char* hex :
       {"1", "FF", "100", "1000000000000000000000000000000000000000000000000000000000"}) {
    SCOPED_TRACE(hex);
    const Bn d = BnFromHex(hex);
    sm2::PointPtr pub(EC_POINT_new(group.get()));
    Bn x(BN_new()), y(BN_new());
    ASSERT_TRUE(EC_POINT_mul(group.get(), pub.get(), d.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(EC_POINT_get_affine_coordinates(group.get(), pub.get(), x.get(), y.get(), nullptr));
    const Bytes e(32, 0x5A);
    Bytes r(32), s(32);
    ASSERT_EQ(SM2_sign(e.data(), Bytes32(d.get()).data(), r.data(), s.data()), 1);
    EXPECT_EQ(SM2_verify(r.data(), s.data(), Bytes32(x.get()).data(), Bytes32(y.get()).data(),
                         e.data()),
              1);
  }
}

// Orders this small make every way out of [1, n - 1] likely within a few
// draws: a draw of 0, of n or above, or with a stray top bit would show.
TEST(Sm2Nonce, DrawsStayBetweenOneAndTheOrder) {
  for (const char* hex : {"2", "3", "100", "101", "1FF", "10000", "1000001"}) {
    SCOPED_TRACE(hex);
    const Bn order = BnFromHex(hex);
    Bn k(BN_new());
    for (int draw = 0; draw < 200; ++draw) {
      ASSERT_EQ(sm2::random_nonce(k.get(), order.get(), nullptr), 1);
      ASSERT_FALSE(BN_is_zero(k.get()));
      ASSERT_LT(BN_cmp(k.get(), order.get()), 0);
    }
  }
  Bn k(BN_new());
  for (const char* hex : {"0", "1"})
    EXPECT_EQ(sm2::random_nonce(k.get(), BnFromHex(hex).get(), nullptr), 0) << hex;
}

}  // namespace
}  // namespace gm::test
