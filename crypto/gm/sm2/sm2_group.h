#ifndef VORN_CRYPTO_GM_SM2_SM2_GROUP_H
#define VORN_CRYPTO_GM_SM2_SM2_GROUP_H

#include <openssl/ec.h>

namespace gm::sm2 {

// is_sm2_curve returns true when `curve_nid` names one of the two SM2 curves.
bool is_sm2_curve(int curve_nid);

// group_new_any returns a new group for either SM2 curve or for a curve the
// library knows by name, or null. The caller frees it.
EC_GROUP* group_new_any(int curve_nid);

}  // namespace gm::sm2

#endif
