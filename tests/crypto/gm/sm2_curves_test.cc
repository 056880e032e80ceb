/*
 * Checks the groups that SM2_group_new builds for the two SM2 curves, and that it gives null for
 * other NIDs. Both curve tests first pass their group to ExpectSoundGroup for the properties that
 * any usable group needs, then compare its parameters with another source: the library's built-in
 * SM2 curve for one and the stanza in sm2.txt for the other. Groups and numbers are held by owning
 * pointers, so a failed assertion that leaves a test early still frees them.
 */
#include <gtest/gtest.h>

#include <memory>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include "gm/sm_objects.h"
#include "vector_file.h"

namespace {

using gm::SmObject;

struct GroupFree {
  void operator()(EC_GROUP *g) const { EC_GROUP_free(g); }
};
using GroupPtr = std::unique_ptr<EC_GROUP, GroupFree>;
struct BnFree {
  void operator()(BIGNUM *b) const { BN_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

BnPtr Hex(const char *hex) {
  // BN_hex2bn allocates the number when it is given a null pointer, and BnPtr then takes
  // ownership.
  BIGNUM *bn = nullptr;
  BN_hex2bn(&bn, hex);
  return BnPtr(bn);
}

// Has to stay void, because ASSERT_NE returns from it when the group is null.
void ExpectSoundGroup(const EC_GROUP *group, int nid, const char *order) {
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(EC_GROUP_get_curve_name(group), nid);
  EXPECT_EQ(EC_GROUP_get_field_type(group), NID_X9_62_prime_field);
  EXPECT_EQ(BN_cmp(EC_GROUP_get0_order(group), Hex(order).get()), 0);
  // With cofactor 1 every point on the curve lies in the group of the base point, so no separate
  // subgroup check is needed.
  EXPECT_TRUE(BN_is_one(EC_GROUP_get0_cofactor(group)));
  EXPECT_EQ(EC_POINT_is_on_curve(group, EC_GROUP_get0_generator(group), nullptr), 1);
  // Also checks that order times the base point is the point at infinity.
  EXPECT_EQ(EC_GROUP_check(group, nullptr), 1);
}

TEST(Sm2Curves, RecommendedCurveIsTheLibrarysSm2Curve) {
  const int nid = gm::sm_nid(SmObject::ChinaSM2256);
  GroupPtr ours(gm::SM2_group_new(nid));
  ExpectSoundGroup(ours.get(), nid,
                   "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123");
  GroupPtr builtin(EC_GROUP_new_by_curve_name(NID_sm2));
  ASSERT_NE(builtin, nullptr);
  // EC_GROUP_cmp returns 0 for equal groups. It compares the curve names too when both groups
  // carry one, so equality here covers the NID as well as the parameters.
  EXPECT_EQ(EC_GROUP_cmp(ours.get(), builtin.get(), nullptr), 0);

  BnPtr p(BN_new()), a(BN_new()), b(BN_new());
  ASSERT_EQ(EC_GROUP_get_curve(ours.get(), p.get(), a.get(), b.get(), nullptr), 1);
  EXPECT_EQ(BN_cmp(p.get(),
                   Hex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF").get()),
            0);
  ASSERT_EQ(BN_add_word(a.get(), 3), 1);
  EXPECT_EQ(BN_cmp(a.get(), p.get()), 0);  // a = p - 3
}

TEST(Sm2Curves, TestCurveHasTheStandardsExampleParameters) {
  const int nid = gm::sm_nid(SmObject::ChinaSM2TEST256);
  GroupPtr group(gm::SM2_group_new(nid));
  ExpectSoundGroup(group.get(), nid,
                   "8542D69E4C044F18E8B92435BF6FF7DD297720630485628D5AE74EE7C32E79B7");
  // Takes the first stanza of the file, so the curve parameters have to stay at its top. The next
  // line fails if another stanza is put before them.
  const auto stanza = vorn::test::ReadVectorFile("sm2.txt").front();
  ASSERT_EQ(stanza.Text("Curve"), "example256");
  BnPtr p(BN_new()), a(BN_new()), b(BN_new()), x(BN_new()), y(BN_new());
  ASSERT_EQ(EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), nullptr), 1);
  ASSERT_EQ(EC_POINT_get_affine_coordinates(group.get(), EC_GROUP_get0_generator(group.get()),
                                            x.get(), y.get(), nullptr),
            1);
  // Pairs each key of the stanza with the number read from the group. The pointers are borrowed
  // from the owners above.
  const std::pair<const char *, BIGNUM *> fields[] = {
      {"P", p.get()}, {"A", a.get()}, {"B", b.get()}, {"Gx", x.get()}, {"Gy", y.get()}};
  for (const auto &[key, value] : fields)
    EXPECT_EQ(BN_cmp(value, Hex(stanza.Text(key).c_str()).get()), 0) << key;
}

TEST(Sm2Curves, OtherNidsGetNoGroup) {
  EXPECT_EQ(gm::SM2_group_new(NID_undef), nullptr);
  // Being a curve the library knows is not enough: P-256 gets null here and has to be built with
  // EC_GROUP_new_by_curve_name. The last case is a registered object that is no curve.
  EXPECT_EQ(gm::SM2_group_new(NID_X9_62_prime256v1), nullptr);
  EXPECT_EQ(gm::SM2_group_new(gm::sm_nid(SmObject::sm3)), nullptr);
}

}  // namespace
