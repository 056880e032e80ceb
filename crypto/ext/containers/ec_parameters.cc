#include "ec_parameters.h"

#include <openssl/asn1t.h>
#include <openssl/objects.h>

#include <initializer_list>

#include "gm/sm_objects.h"
#include "ossl_ptr.h"

namespace ext::containers {
namespace {

using ObjectPtr = OsslPtr<ASN1_OBJECT, ASN1_OBJECT_free>;

// The curve identifier of named parameters, or null for explicit or implicit
// ones. ECPKPARAMETERS is opaque in 3.0, so its choice is read back from its
// encoding: a named curve encodes as the bare OBJECT IDENTIFIER.
ObjectPtr named_curve(
    const ECPKPARAMETERS* parameters) {
  unsigned char* der = nullptr;
  const int length =
      ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(parameters), &der,
                    ASN1_ITEM_rptr(ECPKPARAMETERS));
  const OpensslBytes owned(der);
  if (length <= 0 || der[0] != V_ASN1_OBJECT) return nullptr;
  const unsigned char* p = der;
  return ObjectPtr(d2i_ASN1_OBJECT(nullptr, &p, length));
}

// The NID of the SM2 curve that `curve` names, or NID_undef. Comparing
// identifiers, not NIDs, holds even before anything has asked the registry
// for the test curve's NID.
int sm2_curve_nid(const ASN1_OBJECT* curve) {
  for (const gm::SmObject sm2_curve :
       {gm::SmObject::ChinaSM2256, gm::SmObject::ChinaSM2TEST256}) {
    const int nid = gm::sm_nid(sm2_curve);
    const ASN1_OBJECT* known = OBJ_nid2obj(nid);
    if (nid != NID_undef && known != nullptr && OBJ_cmp(curve, known) == 0)
      return nid;
  }
  return NID_undef;
}

}  // namespace

EC_GROUP* group_from_parameters(const ECPKPARAMETERS* parameters) {
  const auto curve = named_curve(parameters);
  const int nid = curve ? sm2_curve_nid(curve.get()) : NID_undef;
  if (nid != NID_undef) return gm::SM2_group_new(nid);
  return EC_GROUP_new_from_ecpkparameters(parameters);
}

}  // namespace ext::containers
