// Decoding a key on the SM2 test curve is the first thing this program asks
// of the SM object registry, so it is a program of its own: naming the curve
// must not depend on someone having asked for its NID before.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <gtest/gtest.h>
#include <openssl/ec.h>

#include "ext/sm2_private_key.h"
#include "gm/sm_objects.h"

namespace ext {
namespace {

TEST(Sm2PrivateKeyFirstUse, NamesTheTestCurveBeforeItsNidWasAskedFor) {
  // SEQUENCE { 1, 7, [0] { OBJECT IDENTIFIER 1.2.156.10197.1.888 } }
  const unsigned char der[] = {0x30, 0x12, 0x02, 0x01, 0x01, 0x02, 0x01,
                               0x07, 0xA0, 0x0A, 0x06, 0x08, 0x2A, 0x81,
                               0x1C, 0xCF, 0x55, 0x01, 0x86, 0x78};
  const unsigned char* p = der;
  EC_KEY* key = d2i_SM2PrivateKey(nullptr, &p, sizeof(der));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EC_GROUP_get_curve_name(EC_KEY_get0_group(key)),
            gm::sm_nid(gm::SmObject::ChinaSM2TEST256));
  EC_KEY_free(key);
}

}  // namespace
}  // namespace ext
