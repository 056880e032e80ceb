// The recommended curve's own field and point arithmetic against the
// library's big numbers and EC_POINT arithmetic on the same curve, on the
// values where carries, reductions, windows and the special cases of the
// addition formulas turn.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <string>
#include <vector>

#include "crypto/gm/sm2/sm2_base_table.h"
#include "crypto/gm/sm2/sm2_curve.h"
#include "crypto/gm/sm2/sm2_multiply.h"
#include "gm/sm2.h"
#include "sm2_test_util.h"

namespace gm::test {
namespace {

using sm2::AffinePoint;
using sm2::FieldElement;
using sm2::JacobianPoint;

struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

// Going through 32 bytes keeps the comparison independent of how the limbs are laid out.
Bn Bn256(const sm2::Uint256& a) {
  Bytes bytes(32);
  sm2::ToBytes(a, bytes.data());
  return BnFromBytes(bytes);
}

sm2::Uint256 U256(const BIGNUM* bn) { return sm2::FromBytes(Bytes32(bn).data()); }

// The number `bn` (below p) as a field element, and back.
FieldElement Fe(const BIGNUM* bn) {
  FieldElement a;
  // The result is a mask, not a bool: all ones for a number below p and 0 otherwise. Comparing
  // with the full mask also catches a stray 1. EXPECT is used because ASSERT cannot return from a
  // function that yields a value.
  EXPECT_EQ(sm2::FeFromBytes(Bytes32(bn).data(), &a), ~sm2::Limb{0}) << Hex(bn);
  return a;
}

Bn BnOfFe(const FieldElement& a) {
  Bytes bytes(32);
  sm2::FeToBytes(a, bytes.data());
  return BnFromBytes(bytes);
}

// The affine coordinates x || y of a point in hex, or "infinity".
std::string PointText(const JacobianPoint& p) {
  AffinePoint affine;
  // Infinity has no affine coordinates, so it gets a word of its own. LibraryMultiple uses the
  // same word, and the two texts can then be compared directly.
  if (!sm2::PointToAffine(p, &affine)) return "infinity";
  Bytes bytes(64);
  sm2::FeToBytes(affine.x, bytes.data());
  sm2::FeToBytes(affine.y, bytes.data() + 32);
  return vorn::test::BytesToHex(bytes);
}

// Holds the library's group for the recommended curve with its p, a, b and n, and turns library
// points into the same text or affine form as ours. Each test gets a fresh fixture, so a test may
// change these numbers without touching another.
class Sm2CurveArithmetic : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops here if the group could not be built, since the calls below would use a null pointer.
    ASSERT_TRUE(group);
    ASSERT_TRUE(EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), ctx.get()));
    // Borrowed from group: valid as long as group lives, and not to be freed.
    n = EC_GROUP_get0_order(group.get());
  }

  Bn Value(const char* hex) const { return BnFromHex(hex); }

  // The library's [k]`point` (the base point when `point` is null) as
  // PointText gives it.
  std::string LibraryMultiple(const BIGNUM* k, const EC_POINT* point) const {
    sm2::PointPtr r(EC_POINT_new(group.get()));
    // EC_POINT_mul takes the scalar of the base point and that of another point in separate
    // arguments, so the two cases fill different places and leave the other ones null.
    const bool ok = point == nullptr
                        ? EC_POINT_mul(group.get(), r.get(), k, nullptr, nullptr, ctx.get())
                        : EC_POINT_mul(group.get(), r.get(), nullptr, point, k, ctx.get());
    EXPECT_TRUE(ok);
    // Must come before LibraryBytes, whose request for affine coordinates fails at infinity.
    if (EC_POINT_is_at_infinity(group.get(), r.get())) return "infinity";
    return vorn::test::BytesToHex(LibraryBytes(r.get()));
  }

  // Each coordinate is padded to 32 bytes, so leading zeros survive and the result is 64 bytes
  // long, as in PointText. The point must not be infinity.
  Bytes LibraryBytes(const EC_POINT* point) const {
    Bn x(BN_new()), y(BN_new());
    EXPECT_TRUE(EC_POINT_get_affine_coordinates(group.get(), point, x.get(), y.get(), ctx.get()));
    Bytes bytes = Bytes32(x.get());
    const Bytes y_bytes = Bytes32(y.get());
    bytes.insert(bytes.end(), y_bytes.begin(), y_bytes.end());
    return bytes;
  }

  // [k]G of the library as our affine point.
  AffinePoint OurPoint(const BIGNUM* k) const {
    // k must not be a multiple of n, because an AffinePoint is filled from two coordinates and
    // [n]G has none.
    const Bytes bytes = LibraryBytes(LibraryPoint(k).get());
    AffinePoint point;
    EXPECT_TRUE(sm2::FeFromBytes(bytes.data(), &point.x));
    EXPECT_TRUE(sm2::FeFromBytes(bytes.data() + 32, &point.y));
    return point;
  }

  sm2::PointPtr LibraryPoint(const BIGNUM* k) const {
    sm2::PointPtr r(EC_POINT_new(group.get()));
    EXPECT_TRUE(EC_POINT_mul(group.get(), r.get(), k, nullptr, nullptr, ctx.get()));
    return r;
  }

  Group group{SM2_group_new(Sm2Nid())};
  BnCtx ctx{BN_CTX_new()};
  Bn p{BN_new()}, a{BN_new()}, b{BN_new()};
  const BIGNUM* n = nullptr;
};

// Ties the constants compiled into the field code, the first table entry and the order that Curve
// reports to the group that SM2_group_new gives. The other tests build on these constants.
TEST_F(Sm2CurveArithmetic, ConstantsAreTheCurveRowsOwn) {
  EXPECT_EQ(BN_cmp(Bn256(sm2::kFieldPrime).get(), p.get()), 0);
  EXPECT_EQ(BN_cmp(BnOfFe(sm2::kCurveB).get(), b.get()), 0);
  EXPECT_EQ(BN_cmp(BnOfFe(sm2::kFieldOne).get(), BN_value_one()), 0);
  // The curve has a = p - 3. The sum is taken without reduction, so it must be p itself and not 0.
  Bn a_plus_3 = BnCopy(a.get());
  BN_add_word(a_plus_3.get(), 3);
  EXPECT_EQ(BN_cmp(a_plus_3.get(), p.get()), 0);
  EXPECT_EQ(PointText(sm2::ToJacobian(sm2::kBaseTable[0][0])),
            vorn::test::BytesToHex(LibraryBytes(EC_GROUP_get0_generator(group.get()))));
  sm2::Curve curve;
  ASSERT_TRUE(curve.Open(Sm2Nid(), sm2::CurveSet::kSm2));
  EXPECT_EQ(BN_cmp(curve.order(), n), 0);
}

// Each operation is compared with the big-number result as a plain number, so a result that is
// right modulo p but not fully reduced fails as well.
TEST_F(Sm2CurveArithmetic, FieldOperationsMatchTheLibrary) {
  std::vector<Bn> values;
  for (const char* hex : {"0", "1", "2", "3", "FFFFFFFFFFFFFFFF", "10000000000000000",
                          "8000000000000000000000000000000000000000000000000000000000000000",
                          "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                          "0123456789ABCDEFFEDCBA98765432100F1E2D3C4B5A69788796A5B4C3D2E1F0",
                          "00000000FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF"})
    values.push_back(Value(hex));
  // Gives p - 1, p - 2 and p - 2^32, where an addition passes p and a negation gives a small
  // number.
  for (unsigned long below : {1ul, 2ul, 0x100000000ul}) {
    values.push_back(BnCopy(p.get()));
    BN_sub_word(values.back().get(), below);
  }
  // Some inputs, such as 2^256 - 1, are above p, and Fe expects a number below it.
  for (Bn& v : values) BN_nnmod(v.get(), v.get(), p.get(), ctx.get());
  Bn expected(BN_new());
  for (const Bn& x : values) {
    const FieldElement fx = Fe(x.get());
    EXPECT_EQ(BN_cmp(BnOfFe(fx).get(), x.get()), 0) << Hex(x.get());
    // For x = 0 this gives 0 and not p, so FeNeg(0) has to come out as 0 too.
    BN_mod_sub(expected.get(), p.get(), x.get(), p.get(), ctx.get());
    EXPECT_EQ(BN_cmp(BnOfFe(sm2::FeNeg(fx)).get(), expected.get()), 0) << Hex(x.get());
    BN_mod_sqr(expected.get(), x.get(), p.get(), ctx.get());
    EXPECT_EQ(BN_cmp(BnOfFe(sm2::FeSqr(fx)).get(), expected.get()), 0) << Hex(x.get());
    // Zero has no inverse and BN_mod_inverse would fail on it. FeInverse is expected to map 0 to 0
    // instead.
    if (BN_is_zero(x.get())) {
      EXPECT_TRUE(BN_is_zero(BnOfFe(sm2::FeInverse(fx)).get()));
    } else {
      ASSERT_TRUE(BN_mod_inverse(expected.get(), x.get(), p.get(), ctx.get()));
      EXPECT_EQ(BN_cmp(BnOfFe(sm2::FeInverse(fx)).get(), expected.get()), 0) << Hex(x.get());
    }
    // Runs over all 13 * 13 ordered pairs. Both orders matter for FeSub: 1 - 2 has to borrow and
    // give p - 1, while 2 - 1 does not. The pairs of a value with itself cover x - x = 0.
    for (const Bn& y : values) {
      SCOPED_TRACE(Hex(x.get()) + " and " + Hex(y.get()));
      const FieldElement fy = Fe(y.get());
      BN_mod_add(expected.get(), x.get(), y.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(BnOfFe(sm2::FeAdd(fx, fy)).get(), expected.get()), 0);
      BN_mod_sub(expected.get(), x.get(), y.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(BnOfFe(sm2::FeSub(fx, fy)).get(), expected.get()), 0);
      BN_mod_mul(expected.get(), x.get(), y.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(BnOfFe(sm2::FeMul(fx, fy)).get(), expected.get()), 0);
    }
  }
}

TEST_F(Sm2CurveArithmetic, ReadingFlagsNumbersFromPUpAndReducesThem) {
  Bn p_plus_1 = BnCopy(p.get());
  BN_add_word(p_plus_1.get(), 1);
  const Bn all_ones = Value("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  FieldElement a;
  Bn reduced(BN_new());
  for (const BIGNUM* v : {p.get(), p_plus_1.get(), all_ones.get()}) {
    // A number from p up gives the mask 0, yet the output still holds its residue: p becomes 0, p
    // + 1 becomes 1, and 2^256 - 1 becomes 2^256 - 1 - p. As 2^256 is less than 2p, one
    // subtraction of p is enough for any 32-byte input.
    EXPECT_EQ(sm2::FeFromBytes(Bytes32(v).data(), &a), 0u) << Hex(v);
    BN_nnmod(reduced.get(), v, p.get(), ctx.get());
    EXPECT_EQ(BN_cmp(BnOfFe(a).get(), reduced.get()), 0) << Hex(v);
  }
}

TEST_F(Sm2CurveArithmetic, BaseTableHoldsItsMultiplesOfG) {
  Bn k(BN_new());
  for (int i = 0; i < sm2::kBaseWindows; ++i) {
    // j starts at 1 because the table stores no entry for the multiple 0, which would be infinity.
    // Entry [i][j - 1] is therefore j * 2^(kBaseWindowBits * i) times G, and [0][0] is G itself.
    for (int j = 1; j <= sm2::kBaseWindowEntries; ++j) {
      SCOPED_TRACE(std::to_string(j) + " 2^" + std::to_string(sm2::kBaseWindowBits * i));
      BN_set_word(k.get(), j);
      BN_lshift(k.get(), k.get(), sm2::kBaseWindowBits * i);
      EXPECT_EQ(PointText(sm2::ToJacobian(sm2::kBaseTable[i][j - 1])),
                LibraryMultiple(k.get(), nullptr));
    }
  }
}

// Three paths are checked for each scalar: the base table, the general multiplication given G, and
// the general multiplication given another point. The first two share one expected text, so a
// fault in a single path shows up as a difference between them.
TEST_F(Sm2CurveArithmetic, MultiplesMatchTheLibrary) {
  const Bn point_scalar = Value("2F5AC9E7B1D3068");
  const AffinePoint g = sm2::kBaseTable[0][0];
  // A second point, so that the general multiplication is also tried on something other than G.
  // Its library twin is made from the same scalar, and both sides start from equal input.
  const AffinePoint other = OurPoint(point_scalar.get());
  const sm2::PointPtr library_other = LibraryPoint(point_scalar.get());
  for (const Bn& k : EdgeScalars(n)) {
    SCOPED_TRACE(Hex(k.get()));
    const sm2::Scalar scalar = U256(k.get());
    const std::string expected_base = LibraryMultiple(k.get(), nullptr);
    EXPECT_EQ(PointText(sm2::BaseMultiply(scalar)), expected_base);
    EXPECT_EQ(PointText(sm2::PointMultiply(scalar, g)), expected_base);
    EXPECT_EQ(PointText(sm2::PointMultiply(scalar, other)),
              LibraryMultiple(k.get(), library_other.get()));
  }
}

// Every operand is P, -P, 2P or infinity, in different coordinates, so the expected sums are known
// to be P, 2P, 3P or infinity.
TEST_F(Sm2CurveArithmetic, AdditionCoversEqualOppositeAndInfinitePoints) {
  const Bn k = Value("1D2C3B4A59687");
  Bn two_k(BN_new()), three_k(BN_new());
  BN_lshift1(two_k.get(), k.get());
  BN_add(three_k.get(), two_k.get(), k.get());
  const AffinePoint affine = OurPoint(k.get());
  const JacobianPoint point = sm2::ToJacobian(affine);
  // The same point in other coordinates: Z = 2 scales X by 4 and Y by 8.
  const FieldElement two = sm2::FeAdd(sm2::kFieldOne, sm2::kFieldOne);
  const FieldElement four = sm2::FeSqr(two);
  // Affine x is X / Z^2 and y is Y / Z^3, which is where 4 and 8 come from. Giving 2 as the new Z
  // is right only because ToJacobian sets Z to 1.
  const JacobianPoint scaled = {sm2::FeMul(point.x, four), sm2::FeMul(point.y, sm2::FeMul(four, two)), two};
  const JacobianPoint opposite = {point.x, sm2::FeNeg(point.y), point.z};
  // All coordinates are zero, and Z = 0 is what marks infinity.
  const JacobianPoint infinity = {};
  const std::string p_text = LibraryMultiple(k.get(), nullptr);
  const std::string double_text = LibraryMultiple(two_k.get(), nullptr);

  // The operands are equal but none of their coordinates need match. The plain addition formula
  // breaks down here, so PointAdd has to notice equality across different Z and double instead.
  EXPECT_EQ(PointText(sm2::PointAdd(point, scaled)), double_text);
  EXPECT_EQ(PointText(sm2::PointDouble(scaled)), double_text);
  EXPECT_EQ(PointText(sm2::PointAdd(sm2::PointDouble(point), point)),
            LibraryMultiple(three_k.get(), nullptr));
  // PointAddDistinct is never given equal points here, hence 2P + P. Opposite and infinite
  // operands are within what it has to handle, as the loops below show. The same goes for
  // PointAddAffine.
  EXPECT_EQ(PointText(sm2::PointAddDistinct(sm2::PointDouble(point), scaled)),
            LibraryMultiple(three_k.get(), nullptr));
  EXPECT_EQ(PointText(sm2::PointAddAffine(sm2::PointDouble(scaled), affine)),
            LibraryMultiple(three_k.get(), nullptr));
  // P + (-P) has to give infinity from each of the three addition functions, and infinity has to
  // stay infinity when doubled or added to itself.
  for (const JacobianPoint& sum :
       {sm2::PointAdd(point, opposite), sm2::PointAddDistinct(scaled, opposite),
        sm2::PointAddAffine(opposite, affine), sm2::PointDouble(infinity), sm2::PointAdd(infinity, infinity)})
    EXPECT_EQ(PointText(sum), "infinity");
  // Infinity is the neutral element on either side, so each sum has to be P again.
  for (const JacobianPoint& sum :
       {sm2::PointAdd(infinity, scaled), sm2::PointAdd(scaled, infinity), sm2::PointAddDistinct(infinity, scaled),
        sm2::PointAddDistinct(scaled, infinity), sm2::PointAddAffine(infinity, affine)})
    EXPECT_EQ(PointText(sum), p_text);
}

TEST_F(Sm2CurveArithmetic, CurveEquationHoldsForPointsOnly) {
  const AffinePoint g = sm2::kBaseTable[0][0];
  EXPECT_EQ(sm2::IsOnCurve(g), ~sm2::Limb{0});
  AffinePoint moved = g;
  // For a given x the curve has only y and p - y, so moving y by one leaves the curve.
  moved.y = sm2::FeAdd(moved.y, sm2::kFieldOne);
  EXPECT_EQ(sm2::IsOnCurve(moved), 0u);
  // The point (0, 0) would satisfy the equation only if b were 0, so a zeroed AffinePoint does not
  // count as a point.
  EXPECT_EQ(sm2::IsOnCurve(AffinePoint{}), 0u);
}

}  // namespace
}  // namespace gm::test
