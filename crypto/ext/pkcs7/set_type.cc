/*
 * Gives a PKCS7 structure an SM content type and nests one structure in another where an SM type
 * is involved. Each function first tests for SM and hands everything else to the library function
 * of the same name. PKCS7_content_new ties the steps together: it creates a child, types it with
 * PKCS7_set_type and attaches it with PKCS7_set_content.
 */
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include "content_type.h"
#include "ext/pkcs7.h"

namespace ext {
namespace {

// An NID counts as SM when standard_nid maps it to a different NID; one that maps to itself takes
// the library's path.
bool is_sm_nid(int nid) { return pkcs7::standard_nid(nid) != nid; }

}  // namespace

int PKCS7_set_type(PKCS7* p7, int type) {
  if (!is_sm_nid(type)) return ::PKCS7_set_type(p7, type);
  p7->type = OBJ_nid2obj(type);
  // An SM type that does not map to plain data is given a signed-data body here.
  if (pkcs7::standard_nid(type) == NID_pkcs7_data) {
    p7->d.data = ASN1_OCTET_STRING_new();
    return p7->d.data != nullptr;
  }
  // The library's own constructor: our item frees the same structure.
  p7->d.sign = PKCS7_SIGNED_new();
  if (p7->d.sign == nullptr) return 0;
  if (!ASN1_INTEGER_set(p7->d.sign->version, 1)) {
    PKCS7_SIGNED_free(p7->d.sign);
    // Cleared so that freeing p7 later does not free the same body twice.
    p7->d.sign = nullptr;
    return 0;
  }
  return 1;
}

int PKCS7_content_new(PKCS7* p7, int nid) {
  if (!is_sm_nid(nid) && !pkcs7::holds_sm_type(p7))
    return ::PKCS7_content_new(p7, nid);
  PKCS7* content = ext::PKCS7_new();
  if (content == nullptr || !ext::PKCS7_set_type(content, nid) ||
      !ext::PKCS7_set_content(p7, content)) {
    // Until PKCS7_set_content succeeds the child belongs to this function; afterwards it belongs
    // to p7.
    ext::PKCS7_free(content);
    return 0;
  }
  return 1;
}

int PKCS7_set_content(PKCS7* p7, PKCS7* p7_data) {
  if (!pkcs7::holds_sm_type(p7) &&
      (p7_data == nullptr || !pkcs7::holds_sm_type(p7_data)))
    return ::PKCS7_set_content(p7, p7_data);
  PKCS7** slot = nullptr;
  switch (pkcs7::type_of(p7)) {
    case NID_pkcs7_signed:
      slot = &p7->d.sign->contents;
      break;
    case NID_pkcs7_digest:
      slot = &p7->d.digest->contents;
      break;
    default:
      ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNSUPPORTED_CONTENT_TYPE);
      return 0;
  }
  // The old content is released before it is replaced, and p7 takes over p7_data without adding a
  // reference. With an SM outer type, a null p7_data simply empties the slot.
  ext::PKCS7_free(*slot);
  *slot = p7_data;
  return 1;
}

}  // namespace ext
