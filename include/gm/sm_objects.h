#ifndef VORN_GM_SM_OBJECTS_H
#define VORN_GM_SM_OBJECTS_H

#include <openssl/ec.h>
#include <openssl/objects.h>

// The SM object identifiers and the two SM2 curves. NIDs are resolved at
// run time: identifiers that the installed library already knows keep its
// NID (and gain our names as aliases), the others are created. A NID is
// therefore only valid inside this process and must never be stored.
namespace gm {

enum class SmObject {
  ChinaSM2256,          // 1.2.156.10197.1.301, the SM2 recommended curve
  ChinaSM2TEST256,      // 1.2.156.10197.1.888, the SM2 standard's test curve
  sm3,                  // 1.2.156.10197.1.401
  sm4_cbc,              // 1.2.156.10197.1.104
  sm2_sm3,              // 1.2.156.10197.1.501, SM2 signature with SM3
  sm1_cbc,              // 1.2.156.10197.1.102, object only
  zuc,                  // 1.2.156.10197.1.105
  sm2_sm3_pkcs7,        // 1.2.156.10197.1.301.1
  sm_pkcs7_data,        // 1.2.156.10197.6.1.4.2.1
  sm_pkcs7_signedData,  // 1.2.156.10197.6.1.4.2.2
};

// sm_nid returns the NID of `object` in this process. The first call
// registers every SM object (safe to race from many threads); later calls
// only read. It returns `NID_undef` if `object` could not be registered.
int sm_nid(SmObject object);

// SM2_group_new returns a new group for `curve_nid`, which must be the NID
// of `SmObject::ChinaSM2256` or `SmObject::ChinaSM2TEST256`; the group
// reports that NID as its curve name. The caller frees it with
// `EC_GROUP_free`. It returns null for any other NID or on failure.
EC_GROUP *SM2_group_new(int curve_nid);

}  // namespace gm

#endif  // VORN_GM_SM_OBJECTS_H
