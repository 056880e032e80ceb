/*
 * Turns the names in a certificate's CRL distribution points into plain text that the caller must
 * free. A distribution point name is passed down to its general names, and each of those to either
 * the directory name or the URI conversion, with the pieces gathered in fixed-size buffers before
 * the final copy. Success can come with empty or null text, so callers must test the text as well
 * as the return value.
 */
#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>

#include <cstring>

#include "bounded_text.h"
#include "ext/crl_text.h"
#include "ossl_ptr.h"

namespace ext {
namespace {

using crl::BoundedText;
using crl::copy_out;
using crl::TextPtr;

constexpr size_t kMaxNameText = 1023;
constexpr int kMaxUri = 1024;
constexpr size_t kMaxGeneralNamesText = 5118;

bool holds_nul(const unsigned char* bytes, int n) {
  return n > 0 && std::memchr(bytes, 0, static_cast<size_t>(n)) != nullptr;
}

std::string_view view_of(const unsigned char* bytes, int n) {
  return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)};
}

}  // namespace

int crl_name_to_text(const X509_NAME* name, char** text, int* length) {
  if (text == nullptr) return 0;
  *text = nullptr;
  const int count = name ? X509_NAME_entry_count(name) : 0;
  if (count <= 0) return 0;
  BoundedText<kMaxNameText> joined;
  // Runs from the last entry to the first, so a name stored as C=US, O=Acme, CN=ca becomes
  // CN=ca,O=Acme,C=US. An attribute type without a known short name fails the whole name, as does
  // an empty value.
  for (int i = count - 1; i >= 0; --i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    const char* short_name = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
    if (short_name == nullptr) return 0;
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    const OpensslBytes owned(utf8);
    if (n <= 0 || holds_nul(utf8, n)) return 0;
    if ((i != count - 1 && !joined.append(",")) || !joined.append(short_name) ||
        !joined.append("=") || !joined.append(view_of(utf8, n)))
      return 0;
  }
  return copy_out(joined.view(), text, length);
}

int crl_general_name_to_text(const GENERAL_NAME* gn, char** text,
                             int* length) {
  if (text == nullptr) return 0;
  *text = nullptr;
  if (gn == nullptr) return 0;
  int type = 0;
  void* value = GENERAL_NAME_get0_value(gn, &type);
  if (type == GEN_DIRNAME)
    return crl_name_to_text(static_cast<X509_NAME*>(value), text, length);
  if (type == GEN_URI) {
    const auto* uri = static_cast<ASN1_IA5STRING*>(value);
    const int n = ASN1_STRING_length(uri);
    const unsigned char* bytes = ASN1_STRING_get0_data(uri);
    if (n > kMaxUri || holds_nul(bytes, n)) return 0;
    // The scheme match is case-sensitive. Other URIs, and other kinds of name, convert to an empty
    // text rather than fail, so a list holding an http URI and then an ldap one still yields the
    // ldap text.
    if (n >= 4 && std::memcmp(bytes, "ldap", 4) == 0)
      return copy_out(view_of(bytes, n), text, length);
  }
  return copy_out("", text, length);
}

int crl_general_names_to_text(const GENERAL_NAMES* gns, char** text,
                              int* length) {
  if (text == nullptr) return 0;
  *text = nullptr;
  if (length) *length = 0;
  if (gns == nullptr) return 0;
  BoundedText<kMaxGeneralNamesText> joined;
  for (int i = 0; i < sk_GENERAL_NAME_num(gns); ++i) {
    char* piece = nullptr;
    int n = 0;
    if (!crl_general_name_to_text(sk_GENERAL_NAME_value(gns, i), &piece, &n))
      return 0;
    const TextPtr owned(piece);
    // Past the bound the list counts as converted but leaves the text null and the length 0, and
    // what was joined so far is dropped.
    if (!joined.append({piece, static_cast<size_t>(n)})) return 1;
  }
  return copy_out(joined.view(), text, length);
}

int crl_dpname_to_text(const DIST_POINT_NAME* dpn, char** text, int* length) {
  if (text == nullptr) return 0;
  *text = nullptr;
  if (length) *length = 0;
  if (dpn == nullptr) return 0;
  if (dpn->type != 0) return 1;  // a name relative to the CRL issuer
  return crl_general_names_to_text(dpn->name.fullname, text, length);
}

// Every slot must be null or hold memory from the malloc family. Slots are nulled after release,
// so a second call does no harm; the array itself stays with the caller.
void crl_free_text_array(char** texts) {
  if (texts == nullptr) return;
  for (int i = 0; i < CRL_TEXT_ARRAY_SIZE; ++i) {
    std::free(texts[i]);
    texts[i] = nullptr;
  }
}

}  // namespace ext
