#include "content_type.h"

#include <openssl/objects.h>

#include "ext/pkcs7.h"
#include "gm/sm_objects.h"

namespace ext::pkcs7 {
namespace {

// An SM type object decoded before the SM objects were registered gets its
// NID only once they are.
int type_nid(const PKCS7* p7) {
  gm::sm_nid(gm::SmObject::sm_pkcs7_data);
  return OBJ_obj2nid(p7->type);
}

}  // namespace

int standard_nid(int nid) {
  if (nid == NID_undef) return nid;
  if (nid == gm::sm_nid(gm::SmObject::sm_pkcs7_data)) return NID_pkcs7_data;
  if (nid == gm::sm_nid(gm::SmObject::sm_pkcs7_signedData))
    return NID_pkcs7_signed;
  return nid;
}

int type_of(const PKCS7* p7) { return standard_nid(type_nid(p7)); }

bool is_sm_type(const PKCS7* p7) {
  const int nid = type_nid(p7);
  return nid != standard_nid(nid);
}

bool is_data(const PKCS7* p7) { return type_of(p7) == NID_pkcs7_data; }

bool is_signed(const PKCS7* p7) { return type_of(p7) == NID_pkcs7_signed; }

bool is_other(const PKCS7* p7) {
  switch (type_of(p7)) {
    case NID_pkcs7_data:
    case NID_pkcs7_signed:
    case NID_pkcs7_enveloped:
    case NID_pkcs7_signedAndEnveloped:
    case NID_pkcs7_digest:
    case NID_pkcs7_encrypted:
      return false;
    default:
      return true;
  }
}

PKCS7* content_of(const PKCS7* p7) {
  if (p7->d.ptr == nullptr) return nullptr;
  switch (type_of(p7)) {
    case NID_pkcs7_signed:
      return p7->d.sign->contents;
    case NID_pkcs7_digest:
      return p7->d.digest->contents;
    default:
      return nullptr;
  }
}

bool holds_sm_type(const PKCS7* p7) {
  // The test comes before the descent: the library's item holds an SM
  // signed type as an ANY value, which content_of must not read.
  for (const PKCS7* level = p7; level != nullptr; level = content_of(level))
    if (is_sm_type(level)) return true;
  return false;
}

ASN1_OCTET_STRING* content_octets(const PKCS7* content) {
  if (is_data(content)) return content->d.data;
  if (is_other(content) && content->d.other != nullptr &&
      content->d.other->type == V_ASN1_OCTET_STRING)
    return content->d.other->value.octet_string;
  return nullptr;
}

bool is_detached(PKCS7* p7) {
  return is_signed(p7) &&
         ext::PKCS7_ctrl(p7, PKCS7_OP_GET_DETACHED_SIGNATURE, 0, nullptr) != 0;
}

}  // namespace ext::pkcs7
