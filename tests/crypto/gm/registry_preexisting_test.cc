// Runs as its own process: another component of the process (a second copy
// of this library, say) registered some identifiers and names first.
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include "gm/sm_objects.h"

namespace {

TEST(RegistryFirstUse, ReusesExistingObjectsAndLeavesTakenNames) {
  const int test_curve = OBJ_create("1.2.156.10197.1.888", "ChinaSM2TEST256", "prime256v1SM2TEST");
  const int other = OBJ_create("1.3.6.1.4.1.55555.1", "sm1-cbc", "someone else's object");
  ASSERT_NE(test_curve, NID_undef);
  ASSERT_NE(other, NID_undef);
  const int first_free_nid = OBJ_new_nid(0);

  EXPECT_EQ(gm::sm_nid(gm::SmObject::ChinaSM2TEST256), test_curve);
  EXPECT_EQ(OBJ_new_nid(0) - first_free_nid, 6);

  const int sm1 = gm::sm_nid(gm::SmObject::sm1_cbc);
  ASSERT_NE(sm1, NID_undef);
  EXPECT_EQ(OBJ_sn2nid("sm1-cbc"), other);
  EXPECT_STREQ(OBJ_nid2sn(sm1), "ChinaSM1-CBC");
  EXPECT_EQ(OBJ_txt2nid("1.2.156.10197.1.102"), sm1);
}

}  // namespace
