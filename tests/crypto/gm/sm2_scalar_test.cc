// The fixed-width arithmetic modulo both SM2 orders against the library's
// big numbers, on the values around which carries and reductions turn.
#include "crypto/gm/sm2/sm2_scalar.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "gm/sm2.h"
#include "sm2_test_util.h"

namespace gm::test {
namespace {

using sm2::Scalar;

Scalar ScalarOf(const BIGNUM* bn) { return sm2::FromBytes(Bytes32(bn).data()); }

Bn BnOf(const Scalar& a) {
  Bytes bytes(32);
  sm2::ToBytes(a, bytes.data());
  return BnFromBytes(bytes);
}

struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};

class Sm2Scalar : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    group.reset(SM2_group_new(CurveNid(GetParam())));
    ASSERT_TRUE(group);
    // `n` is borrowed from `group` and is valid as long as the group is.
    n = EC_GROUP_get0_order(group.get());
    // The field must be initialised with the order before any of its operations run.
    ASSERT_TRUE(field.Init(ScalarOf(n)));
  }

  // 0, 1, 2, n - 2, n - 1, about n / 2, 2^255 - 1 and two fixed values
  // with every limb busy, all below n.
  std::vector<Bn> Values() const {
    std::vector<Bn> values;
    for (unsigned long small : {0ul, 1ul, 2ul}) {
      values.push_back(Bn(BN_new()));
      BN_set_word(values.back().get(), small);
    }
    for (unsigned long below : {2ul, 1ul}) {
      values.push_back(BnCopy(n));
      BN_sub_word(values.back().get(), below);
    }
    values.push_back(BnCopy(n));
    // n is odd, so the shift gives (n - 1) / 2. Doubling it reaches n - 1, just short of a
    // reduction.
    BN_rshift1(values.back().get(), values.back().get());
    values.push_back(BnFromHex("7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
    values.push_back(BnFromHex("0123456789ABCDEFFEDCBA98765432100F1E2D3C4B5A69788796A5B4C3D2E1F0"));
    values.push_back(BnFromHex("80000000FFFFFFFF00000001FFFFFFFE7203DF6B21C6052B53BBF40939D54122"));
    // Keeps the operands below n for both curves, also for constants added to the list later.
    for (Bn& v : values) BN_nnmod(v.get(), v.get(), n, ctx.get());
    return values;
  }

  static void ExpectEqual(const Scalar& ours, const BIGNUM* expected) {
    EXPECT_EQ(BN_cmp(BnOf(ours).get(), expected), 0)
        << "ours " << Hex(BnOf(ours).get()) << ", library " << Hex(expected);
  }

  Group group;
  const BIGNUM* n = nullptr;
  sm2::ScalarField field;
  std::unique_ptr<BN_CTX, BnCtxFree> ctx{BN_CTX_new()};
};

TEST_P(Sm2Scalar, AddSubAndMulMatchTheLibrary) {
  const std::vector<Bn> values = Values();
  Bn expected(BN_new());
  for (const Bn& a : values) {
    // All ordered pairs are tried, so each unequal pair is subtracted both ways and one of the two
    // has to borrow.
    for (const Bn& b : values) {
      SCOPED_TRACE(Hex(a.get()) + " and " + Hex(b.get()));
      const Scalar x = ScalarOf(a.get()), y = ScalarOf(b.get());
      BN_mod_add(expected.get(), a.get(), b.get(), n, ctx.get());
      ExpectEqual(field.Add(x, y), expected.get());
      BN_mod_sub(expected.get(), a.get(), b.get(), n, ctx.get());
      ExpectEqual(field.Sub(x, y), expected.get());
      BN_mod_mul(expected.get(), a.get(), b.get(), n, ctx.get());
      // Mul divides its product by the Montgomery factor R. With one operand converted, (x * R) *
      // y / R is the plain product x * y, so no conversion back is needed.
      ExpectEqual(field.Mul(field.ToMontgomery(x), y), expected.get());
    }
  }
}

TEST_P(Sm2Scalar, InverseMatchesTheLibraryAndZeroStaysZero) {
  Bn expected(BN_new());
  Scalar one{};
  one.limb[0] = 1;
  for (const Bn& a : Values()) {
    SCOPED_TRACE(Hex(a.get()));
    // The inverse of a * R comes out as a^-1 * R, again in Montgomery form; multiplying by a plain
    // 1 removes the factor R.
    const Scalar inverse = field.Mul(field.Inverse(field.ToMontgomery(ScalarOf(a.get()))), one);
    // Zero has no inverse and BN_mod_inverse would fail on it, so this case is checked on its own:
    // the field gives 0.
    if (BN_is_zero(a.get())) {
      EXPECT_TRUE(BN_is_zero(BnOf(inverse).get()));
      continue;
    }
    ASSERT_TRUE(BN_mod_inverse(expected.get(), a.get(), n, ctx.get()));
    ExpectEqual(inverse, expected.get());
  }
}

TEST_P(Sm2Scalar, ReduceAndComparisonsCoverTheRangeAboveN) {
  // The two ends of the range n..2^256 - 1. n itself must become 0. Since n is above 2^255, the
  // largest value is below 2n and subtracting n once is enough.
  const Bn above[] = {BnCopy(n), BnFromHex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")};
  Bn expected(BN_new());
  for (const Bn& a : above) {
    BN_nnmod(expected.get(), a.get(), n, ctx.get());
    ExpectEqual(field.Reduce(ScalarOf(a.get())), expected.get());
    EXPECT_EQ(sm2::LessThan(ScalarOf(a.get()), ScalarOf(n)), 0u);
  }
  Bn below = BnCopy(n);
  BN_sub_word(below.get(), 1);
  // The comparisons return a mask with every bit set for true and 0 for false, not 1 and 0, so
  // callers can combine it with limbs directly.
  EXPECT_EQ(sm2::LessThan(ScalarOf(below.get()), ScalarOf(n)), ~sm2::Limb{0});
  ExpectEqual(field.Reduce(ScalarOf(below.get())), below.get());
  EXPECT_EQ(sm2::IsZero(Scalar{}), ~sm2::Limb{0});
  EXPECT_EQ(sm2::IsZero(ScalarOf(below.get())), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothCurves, Sm2Scalar,
                         ::testing::Values("ChinaSM2256", "ChinaSM2TEST256"), CurveName);

TEST(Sm2ScalarField, RefusesAnEvenModulusOrOneBelow2To255) {
  sm2::ScalarField field;
  // This value has its top bit set but ends in the even digit 2, so it fails on parity alone. The
  // next one is odd but starts with 7, which puts it below 2^255.
  EXPECT_FALSE(field.Init(ScalarOf(BnFromHex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122").get())));
  EXPECT_FALSE(field.Init(ScalarOf(BnFromHex("7FFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123").get())));
}

}  // namespace
}  // namespace gm::test
