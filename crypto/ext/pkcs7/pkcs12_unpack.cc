/*
 * Unpacks the authenticated safe and the bags of a PKCS12 whose content types may be SM ones. The
 * library is tried first; when it refuses, the structure is encoded to DER and decoded again as a
 * PfxView to reach the safe. Each safe that holds an SM type is then replaced by one decoded with
 * the local item, so that PKCS12_unpack_p7data can read its content.
 */
#include <openssl/asn1t.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

#include <memory>

#include "content_type.h"
#include "ext/pkcs12.h"
#include "ext/pkcs7.h"

namespace ext {
namespace {

// OpenSSL 3.0 keeps PKCS12 opaque, so its authenticated safe is read from
// its DER with our ContentInfo item.
struct PfxView {
  ASN1_INTEGER* version;
  PKCS7* authsafes;
  PKCS12_MAC_DATA* mac;
};

ASN1_SEQUENCE(PfxView) = {
    ASN1_SIMPLE(PfxView, version, ASN1_INTEGER),
    ASN1_SIMPLE(PfxView, authsafes, PKCS7),
    ASN1_OPT(PfxView, mac, PKCS12_MAC_DATA),
} ASN1_SEQUENCE_END(PfxView)

struct PfxViewFree {
  void operator()(PfxView* view) const {
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(view),
                   ASN1_ITEM_rptr(PfxView));
  }
};
using PfxViewPtr = std::unique_ptr<PfxView, PfxViewFree>;

PfxViewPtr view_of(const PKCS12* p12) {
  unsigned char* der = nullptr;
  // With der null on entry, i2d_PKCS12 allocates the buffer; the decoder advances p, so der still
  // points at its start for the free.
  const int length = i2d_PKCS12(p12, &der);
  const unsigned char* p = der;
  PfxViewPtr view(length > 0 ? reinterpret_cast<PfxView*>(ASN1_item_d2i(
                                   nullptr, &p, length, ASN1_ITEM_rptr(PfxView)))
                             : nullptr);
  OPENSSL_free(der);
  return view;
}

void free_safes(STACK_OF(PKCS7)* safes) {
  sk_PKCS7_pop_free(safes, ext::PKCS7_free);
}

// The library's item reads an SM type as an ANY value; a safe that holds
// one is decoded again with ours, keeping the library context it was given.
bool adopt(PKCS7** safe) {
  if (!pkcs7::holds_sm_type(*safe)) return true;
  unsigned char* der = nullptr;
  const int length = ::i2d_PKCS7(*safe, &der);
  const unsigned char* p = der;
  PKCS7* ours = length > 0 ? ext::d2i_PKCS7(nullptr, &p, length) : nullptr;
  OPENSSL_free(der);
  if (ours == nullptr) return false;
  // The decoder knows only the DER, so the context and property query are carried over by hand;
  // propq is duplicated because each object frees its own.
  ours->ctx.libctx = (*safe)->ctx.libctx;
  if ((*safe)->ctx.propq != nullptr &&
      (ours->ctx.propq = OPENSSL_strdup((*safe)->ctx.propq)) == nullptr) {
    ext::PKCS7_free(ours);
    return false;
  }
  ::PKCS7_free(*safe);
  *safe = ours;
  return true;
}

STACK_OF(PKCS7)* adopt_all(STACK_OF(PKCS7)* safes) {
  for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes, i);
    if (!adopt(&safe)) {
      free_safes(safes);
      return nullptr;
    }
    // adopt may have freed the old safe, so the slot must be set to the one it left in its place.
    sk_PKCS7_set(safes, i, safe);
  }
  return safes;
}

STACK_OF(PKCS7)* unpack_sm_authsafes(const PKCS7* authsafes) {
  if (authsafes->d.data == nullptr) {
    ERR_raise(ERR_LIB_PKCS12, PKCS12_R_DECODE_ERROR);
    return nullptr;
  }
  return static_cast<STACK_OF(PKCS7)*>(
      ASN1_item_unpack(authsafes->d.data, ASN1_ITEM_rptr(PKCS12_AUTHSAFES)));
}

}  // namespace

STACK_OF(PKCS7)* PKCS12_unpack_authsafes(const PKCS12* p12) {
  ERR_set_mark();
  STACK_OF(PKCS7)* safes = ::PKCS12_unpack_authsafes(p12);
  if (safes != nullptr) {
    ERR_clear_last_mark();
    return adopt_all(safes);
  }
  // A second mark lets errors from the view be dropped while those of the library's refusal
  // remain.
  ERR_set_mark();
  const PfxViewPtr view = view_of(p12);
  ERR_pop_to_mark();
  // Both tests together accept sm-pkcs7-data alone.
  if (!view || !pkcs7::is_sm_type(view->authsafes) ||
      !pkcs7::is_data(view->authsafes)) {
    ERR_clear_last_mark();  // the library's refusal stands
    return nullptr;
  }
  // The SM type explains the refusal, so the library's errors are dropped before the second
  // attempt.
  ERR_pop_to_mark();
  safes = unpack_sm_authsafes(view->authsafes);
  return safes != nullptr ? adopt_all(safes) : nullptr;
}

STACK_OF(PKCS12_SAFEBAG)* PKCS12_unpack_p7data(PKCS7* p7) {
  if (!pkcs7::is_sm_type(p7)) return ::PKCS12_unpack_p7data(p7);
  if (!pkcs7::is_data(p7)) {
    ERR_raise(ERR_LIB_PKCS12, PKCS12_R_CONTENT_TYPE_NOT_DATA);
    return nullptr;
  }
  if (p7->d.data == nullptr) {
    ERR_raise(ERR_LIB_PKCS12, PKCS12_R_DECODE_ERROR);
    return nullptr;
  }
  return static_cast<STACK_OF(PKCS12_SAFEBAG)*>(
      ASN1_item_unpack(p7->d.data, ASN1_ITEM_rptr(PKCS12_SAFEBAGS)));
}

}  // namespace ext
