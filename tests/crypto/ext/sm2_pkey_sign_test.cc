// Signature and control slots of the SM2 method, through EVP_PKEY_* on keys
// from EVP_PKEY_new_SM2.
#include <gtest/gtest.h>
#include <openssl/ecerr.h>

#include "ext/sm2_pkey.h"
#include "gm/sm3.h"
#include "pkey_test_util.h"

namespace ext::test {
namespace {

// These tests sign and verify through EVP_PKEY contexts and hold the results to exact return
// codes: 1 for success, -1 for a digest or signature that is refused, and 0 for a short buffer or
// a digest type that is not accepted. Each test takes its own key from NewSm2Key and shares only
// this digest with the others. Where a test inspects the error queue it drains it just before the
// call, so that the entries it counts come from that call alone.
const Bytes kDigest = Bytes(32, 0x5C);

class Sm2SignCurveTest : public ::testing::TestWithParam<const char*> {
 protected:
  int Curve() const { return gm::test::CurveNid(GetParam()); }
};

TEST_P(Sm2SignCurveTest, SignsWithSm2OnTheKeysOwnCurve) {
  Pkey key = NewSm2Key(Curve());
  Bytes sig;
  ASSERT_EQ(Sign(key.get(), kDigest, &sig), 1);
  EXPECT_TRUE(Sm2Accepts(key.get(), sig, kDigest, Curve()));
  // Picks whichever of the two curves the key is not on, so a signer with a fixed curve would fail
  // for one of the two parameters.
  const int other = Curve() == Sm2Nid() ? Sm2TestNid() : Sm2Nid();
  EXPECT_FALSE(Sm2Accepts(key.get(), sig, kDigest, other));
  EXPECT_EQ(Verify(key.get(), sig, kDigest), 1);
  Bytes flipped = kDigest;
  // Turns the last byte from 0x5C into 0x5D. A mismatch answers -1, not 0.
  flipped[31] ^= 0x01;
  EXPECT_EQ(Verify(key.get(), sig, flipped), -1);
}

INSTANTIATE_TEST_SUITE_P(BothCurves, Sm2SignCurveTest,
                         ::testing::Values("ChinaSM2256", "ChinaSM2TEST256"),
                         gm::test::CurveName);

TEST(Sm2PkeySign, AnswersTheSizeQueryAndRefusesAShortBuffer) {
  Pkey key = NewSm2Key(Sm2Nid());
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
  size_t length = 0;
  ASSERT_EQ(EVP_PKEY_sign(ctx.get(), nullptr, &length, kDigest.data(), 32), 1);
  // The longest DER form: each INTEGER takes 2 header bytes, a zero pad and 32 value bytes, so 2 *
  // 35 = 70, plus 2 for the SEQUENCE header.
  EXPECT_EQ(length, 72u);
  Bytes sig(length + 1, 0xEE);
  // Claims one byte less than the maximum while the buffer really holds 73, so a stray write lands
  // in memory the test owns and shows up as a changed 0xEE.
  length = 71;
  DrainErrors();
  EXPECT_EQ(EVP_PKEY_sign(ctx.get(), sig.data(), &length, kDigest.data(), 32),
            0);
  EXPECT_EQ(sig, Bytes(73, 0xEE));
  const auto errors = DrainErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].lib, ERR_LIB_EC);
  EXPECT_EQ(errors[0].reason, EC_R_BUFFER_TOO_SMALL);
  EXPECT_EQ(errors[0].data, "function code 218");
}

TEST(Sm2PkeySign, SignsOnlyA32ByteDigest) {
  Pkey key = NewSm2Key(Sm2Nid());
  // Covers an empty digest, both neighbours of 32, and the output sizes of SHA-1 and SHA-512.
  for (size_t length : {0, 20, 31, 33, 64}) {
    SCOPED_TRACE(length);
    Bytes sig;
    DrainErrors();
    EXPECT_EQ(Sign(key.get(), Bytes(length, 0x5C), &sig), -1);
    const auto errors = DrainErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].reason, EC_R_INVALID_DIGEST);
  }
}

// ECDSA_SIG_set0 takes ownership of what it is given, so it gets duplicates and the caller keeps r
// and s. No range check happens here, which is what lets the cases below encode 0 or n.
Bytes DerSignature(const BIGNUM* r, const BIGNUM* s) {
  gm::test::Sig sig(ECDSA_SIG_new());
  ECDSA_SIG_set0(sig.get(), BN_dup(r), BN_dup(s));
  return DerOf(i2d_ECDSA_SIG, sig.get());
}

TEST(Sm2PkeyVerify, RefusesEverythingButTheSignatureOfThe32ByteDigest) {
  Pkey key = NewSm2Key(Sm2Nid());
  Bytes good;
  ASSERT_EQ(Sign(key.get(), kDigest, &good), 1);
  const unsigned char* p = good.data();
  gm::test::Sig parsed(d2i_ECDSA_SIG(nullptr, &p, long(good.size())));
  // Both pointers are borrowed from `parsed`, which has to outlive every use of them.
  const BIGNUM* r = ECDSA_SIG_get0_r(parsed.get());
  const BIGNUM* s = ECDSA_SIG_get0_s(parsed.get());
  const Bn zero(BN_new());
  // The group order n. Valid r and s run from 1 to n - 1, so n is the first value too large.
  const Bn order = gm::test::BnFromHex(
      "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123");
  Bn r_wide(BN_new());
  // Makes 2^256 + r, whose low 32 bytes equal the good r; a verifier that cut the number to 32
  // bytes would accept it.
  BN_lshift(r_wide.get(), BN_value_one(), 256);
  BN_add(r_wide.get(), r_wide.get(), r);

  Bytes trailing = good;
  trailing.push_back(0x00);
  // The same pair with a long-form length the encoder never writes.
  Bytes long_form = {0x30, 0x81};
  // Copies from the old length byte onward, so a signature starting 30 46 becomes 30 81 46.
  long_form.insert(long_form.end(), good.begin() + 1, good.end());
  Bytes longer_digest = kDigest;
  longer_digest.push_back(0x00);

  const struct {
    const char* name;
    Bytes sig;
    Bytes tbs;
  } cases[] = {
      {"digest of 31 bytes", good, Bytes(kDigest.begin(), kDigest.end() - 1)},
      {"digest of 33 bytes", good, longer_digest},
      {"no digest", good, {}},
      {"trailing byte", trailing, kDigest},
      {"long-form length", long_form, kDigest},
      {"not DER", Bytes(good.begin() + 2, good.end()), kDigest},
      {"empty", {}, kDigest},
      {"r = 0", DerSignature(zero.get(), s), kDigest},
      {"s = 0", DerSignature(r, zero.get()), kDigest},
      {"r = n", DerSignature(order.get(), s), kDigest},
      {"s = n", DerSignature(r, order.get()), kDigest},
      {"r of 33 bytes", DerSignature(r_wide.get(), s), kDigest},
      {"r and s swapped", DerSignature(s, r), kDigest},
  };
  // Shows that the unmodified signature passes, without which the refusals below would prove
  // nothing.
  ASSERT_EQ(Verify(key.get(), good, kDigest), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Verify(key.get(), c.sig, c.tbs), -1);
  }
}

TEST(Sm2PkeyCtrl, AcceptsTheListedSignatureDigestsOnly) {
  Pkey key = NewSm2Key(Sm2Nid());
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
  for (const EVP_MD* md : {EVP_sha1(), EVP_sha224(), EVP_sha256(), EVP_sha384(),
                           EVP_sha512(), gm::EVP_sm3()}) {
    SCOPED_TRACE(EVP_MD_get0_name(md));
    EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), md), 1);
    const EVP_MD* got = nullptr;
    EXPECT_EQ(EVP_PKEY_CTX_get_signature_md(ctx.get(), &got), 1);
    EXPECT_EQ(got, md);
  }
  // SHA3-256 and SHA-512/256 also give 32 bytes, so the choice cannot rest on output size.
  for (const EVP_MD* md : {EVP_md5(), EVP_sha3_256(), EVP_sha512_256()}) {
    SCOPED_TRACE(EVP_MD_get0_name(md));
    DrainErrors();
    EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), md), 0);
    const auto errors = DrainErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].lib, ERR_LIB_EC);
    EXPECT_EQ(errors[0].reason, EC_R_INVALID_DIGEST_TYPE);
    EXPECT_EQ(errors[0].data, "function code 197");
  }
}

}  // namespace
}  // namespace ext::test
