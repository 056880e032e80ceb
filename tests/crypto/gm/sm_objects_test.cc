/*
 * Checks the table behind sm_nid from several sides: each identifier's numeric form, names and DER
 * encoding must agree on one nid. The row test walks kRows in both directions, from nid to name
 * and from name back to nid. The remaining tests cover what rows alone cannot show: identifiers
 * shared with the library, alternative names, letter case, and an identifier that extends another.
 */
#include "gm/sm_objects.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <openssl/objects.h>

#include "vector_file.h"

namespace {

using gm::SmObject;
using gm::sm_nid;

struct Row {
  SmObject object;
  const char *oid;
  const char *short_name;  // as the library now answers for it
  const char *long_name;
  // The encoding is tag 06, a length, then the arcs in base 128. For 1.2.156.10197.1.301, 1.2
  // gives 40 + 2 = 2A, 156 gives 81 1C, 10197 gives CF 55, 1 gives 01, and 301 = 2 * 128 + 45
  // gives 82 2D.
  const char *der;         // i2d_ASN1_OBJECT of the identifier
};

// The three identifiers the library already knew keep its names; the rest
// carry ours. "sm4-cbc" stays the library's SM4-CBC, so our 1.104 object
// answers to its long name only.
const Row kRows[] = {
    {SmObject::ChinaSM2256, "1.2.156.10197.1.301", "SM2", "sm2",
     "06082A811CCF5501822D"},
    {SmObject::ChinaSM2TEST256, "1.2.156.10197.1.888", "ChinaSM2TEST256",
     "prime256v1SM2TEST", "06082A811CCF55018678"},
    {SmObject::sm3, "1.2.156.10197.1.401", "SM3", "sm3", "06082A811CCF55018311"},
    {SmObject::sm4_cbc, "1.2.156.10197.1.104", "ChinaSM4-CBC", "ChinaSM4-CBC",
     "06072A811CCF550168"},
    {SmObject::sm2_sm3, "1.2.156.10197.1.501", "SM2-SM3", "SM2-with-SM3",
     "06082A811CCF55018375"},
    {SmObject::sm1_cbc, "1.2.156.10197.1.102", "sm1-cbc", "ChinaSM1-CBC",
     "06072A811CCF550166"},
    {SmObject::zuc, "1.2.156.10197.1.105", "zuc", "ChinaZUC",
     "06072A811CCF550169"},
    {SmObject::sm2_sm3_pkcs7, "1.2.156.10197.1.301.1", "sm2-sm3-pkcs7",
     "ChinaSM2withSM3PKCS7", "06092A811CCF5501822D01"},
    {SmObject::sm_pkcs7_data, "1.2.156.10197.6.1.4.2.1", "sm-pkcs7-data",
     "SM-pkcs7-data", "060A2A811CCF550601040201"},
    {SmObject::sm_pkcs7_signedData, "1.2.156.10197.6.1.4.2.2",
     "sm-pkcs7-signedData", "SM-pkcs7-signed", "060A2A811CCF550601040202"},
};

TEST(SmObjects, EveryIdentifierHasItsNidNamesAndDer) {
  std::set<int> nids;
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.oid);
    const int nid = sm_nid(row.object);
    // Fatal, because the lookups below mean nothing for an undefined nid.
    ASSERT_NE(nid, NID_undef);
    nids.insert(nid);
    EXPECT_EQ(OBJ_txt2nid(row.oid), nid);
    EXPECT_STREQ(OBJ_nid2sn(nid), row.short_name);
    EXPECT_STREQ(OBJ_nid2ln(nid), row.long_name);
    EXPECT_EQ(OBJ_sn2nid(row.short_name), nid);
    EXPECT_EQ(OBJ_ln2nid(row.long_name), nid);

    unsigned char *der = nullptr;
    // Given a null pointer, i2d_ASN1_OBJECT allocates the buffer itself, and the caller must
    // release it with OPENSSL_free.
    const int len = i2d_ASN1_OBJECT(OBJ_nid2obj(nid), &der);
    ASSERT_GT(len, 0);
    EXPECT_EQ(std::vector<uint8_t>(der, der + len), vorn::test::HexToBytes(row.der));
    OPENSSL_free(der);
  }
  // A set drops duplicates, so equal sizes prove that no two rows share a nid.
  EXPECT_EQ(nids.size(), std::size(kRows));
}

TEST(SmObjects, KnownIdentifiersKeepTheLibraryNids) {
  EXPECT_EQ(sm_nid(SmObject::ChinaSM2256), NID_sm2);
  EXPECT_EQ(sm_nid(SmObject::sm3), NID_sm3);
  EXPECT_EQ(sm_nid(SmObject::sm2_sm3), NID_SM2_with_SM3);
}

// Our names resolve through every lookup, case-sensitively, and a name the
// library already gives to another object keeps that meaning.
TEST(SmObjects, NamesResolve) {
  // The three lookup functions share one signature, so a row can pair any of them with a name.
  // NID_undef as the expected value marks a name that must not resolve, such as "CHINASM3", which
  // differs from a known name only in case.
  struct Lookup {
    int (*find)(const char *);
    const char *name;
    int expected;
  };
  const Lookup lookups[] = {
      {OBJ_sn2nid, "ChinaSM2256", NID_sm2},
      {OBJ_ln2nid, "prime256v1SM2", NID_sm2},
      {OBJ_sn2nid, "sm3", NID_sm3},
      {OBJ_ln2nid, "ChinaSM3", NID_sm3},
      {OBJ_txt2nid, "sm3", NID_sm3},
      {OBJ_txt2nid, "ChinaSM3", NID_sm3},
      {OBJ_sn2nid, "sm2-sm3", NID_SM2_with_SM3},
      {OBJ_ln2nid, "ChinaSM2withSM3", NID_SM2_with_SM3},
      {OBJ_txt2nid, "sm2-sm3", NID_SM2_with_SM3},
      {OBJ_txt2nid, "sm-pkcs7-signedData", sm_nid(SmObject::sm_pkcs7_signedData)},
      {OBJ_txt2nid, "ChinaSM4-CBC", sm_nid(SmObject::sm4_cbc)},
      {OBJ_txt2nid, "sm4-cbc", NID_sm4_cbc},
      {OBJ_sn2nid, "SM3", NID_sm3},
      {OBJ_sn2nid, "CHINASM3", NID_undef},
      {OBJ_ln2nid, "chinasm3", NID_undef},
  };
  for (const Lookup &l : lookups) EXPECT_EQ(l.find(l.name), l.expected) << l.name;
}

TEST(SmObjects, IdentifierBelowTheCurveIsItsOwnObject) {
  // Its numeric form is the curve's identifier with .1 appended, so a match on the prefix alone
  // would wrongly return the curve's nid.
  const int pkcs7 = sm_nid(SmObject::sm2_sm3_pkcs7);
  ASSERT_NE(pkcs7, NID_undef);
  EXPECT_NE(pkcs7, sm_nid(SmObject::ChinaSM2256));
  EXPECT_EQ(OBJ_txt2nid("1.2.156.10197.1.301.1"), pkcs7);
}

}  // namespace
