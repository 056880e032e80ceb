#include <openssl/asn1t.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include "content_type.h"
#include "ext/pkcs7.h"
#include "gm/sm_objects.h"

namespace ext {
namespace {

// The library's streaming callback, with our functions, so that streamed
// and detached output of an SM type runs our data paths.
int content_info_callback(int operation, ASN1_VALUE** value,
                          const ASN1_ITEM* /*item*/, void* argument) {
  auto* stream = static_cast<ASN1_STREAM_ARG*>(argument);
  PKCS7* p7 = reinterpret_cast<PKCS7*>(*value);
  switch (operation) {
    case ASN1_OP_STREAM_PRE:
      if (ext::PKCS7_stream(&stream->boundary, p7) <= 0) return 0;
      stream->ndef_bio = ext::PKCS7_dataInit(p7, stream->out);
      return stream->ndef_bio != nullptr;
    case ASN1_OP_DETACHED_PRE:
      stream->ndef_bio = ext::PKCS7_dataInit(p7, stream->out);
      return stream->ndef_bio != nullptr;
    case ASN1_OP_STREAM_POST:
    case ASN1_OP_DETACHED_POST:
      return ext::PKCS7_dataFinal(p7, stream->ndef_bio) > 0;
    default:
      return 1;
  }
}

// The selector sees an SM type as its standard counterpart. The type object
// itself is left as decoded.
int select_content(long* selector) {
  *selector = pkcs7::standard_nid(static_cast<int>(*selector));
  return 1;
}

// Signed and digested data hold a ContentInfo of their own, which must be
// read by our item too; their other fields are the library's.
using SignedData = PKCS7_SIGNED;
using DigestedData = PKCS7_DIGEST;

ASN1_NDEF_SEQUENCE(SignedData) = {
    ASN1_SIMPLE(PKCS7_SIGNED, version, ASN1_INTEGER),
    ASN1_SET_OF(PKCS7_SIGNED, md_algs, X509_ALGOR),
    ASN1_SIMPLE(PKCS7_SIGNED, contents, PKCS7),
    ASN1_IMP_SEQUENCE_OF_OPT(PKCS7_SIGNED, cert, X509, 0),
    ASN1_IMP_SET_OF_OPT(PKCS7_SIGNED, crl, X509_CRL, 1),
    ASN1_SET_OF(PKCS7_SIGNED, signer_info, PKCS7_SIGNER_INFO),
} ASN1_NDEF_SEQUENCE_END(SignedData)

ASN1_NDEF_SEQUENCE(DigestedData) = {
    ASN1_SIMPLE(PKCS7_DIGEST, version, ASN1_INTEGER),
    ASN1_SIMPLE(PKCS7_DIGEST, md, X509_ALGOR),
    ASN1_SIMPLE(PKCS7_DIGEST, contents, PKCS7),
    ASN1_SIMPLE(PKCS7_DIGEST, digest, ASN1_OCTET_STRING),
} ASN1_NDEF_SEQUENCE_END(DigestedData)

ASN1_ADB_TEMPLATE(unknown_content) = ASN1_EXP_OPT(PKCS7, d.other, ASN1_ANY, 0);

}  // namespace

// Outside the unnamed namespace: the table's macro declares a function that
// nothing defines, which is harmless only with external linkage.

ASN1_ADB(PKCS7) = {
    ADB_ENTRY(NID_pkcs7_data, ASN1_NDEF_EXP_OPT(PKCS7, d.data,
                                                ASN1_OCTET_STRING_NDEF, 0)),
    ADB_ENTRY(NID_pkcs7_signed,
              ASN1_NDEF_EXP_OPT(PKCS7, d.sign, SignedData, 0)),
    ADB_ENTRY(NID_pkcs7_enveloped,
              ASN1_NDEF_EXP_OPT(PKCS7, d.enveloped, PKCS7_ENVELOPE, 0)),
    ADB_ENTRY(NID_pkcs7_signedAndEnveloped,
              ASN1_NDEF_EXP_OPT(PKCS7, d.signed_and_enveloped,
                                PKCS7_SIGN_ENVELOPE, 0)),
    ADB_ENTRY(NID_pkcs7_digest,
              ASN1_NDEF_EXP_OPT(PKCS7, d.digest, DigestedData, 0)),
    ADB_ENTRY(NID_pkcs7_encrypted,
              ASN1_NDEF_EXP_OPT(PKCS7, d.encrypted, PKCS7_ENCRYPT, 0)),
} ASN1_ADB_END(PKCS7, 0, type, select_content, &unknown_content_tt, nullptr);

ASN1_NDEF_SEQUENCE_cb(ContentInfo, content_info_callback) = {
    ASN1_SIMPLE(PKCS7, type, ASN1_OBJECT),
    ASN1_ADB_OBJECT(PKCS7),
} ASN1_NDEF_SEQUENCE_END_cb(PKCS7, ContentInfo)

// The SM objects must be registered before anything is decoded: the
// selector reads the NID of a type object as the decoder made it.
const ASN1_ITEM* PKCS7_it(void) {
  gm::sm_nid(gm::SmObject::sm_pkcs7_data);
  return ContentInfo_it();
}

PKCS7* PKCS7_new(void) {
  return reinterpret_cast<PKCS7*>(ASN1_item_new(ext::PKCS7_it()));
}

void PKCS7_free(PKCS7* p7) {
  if (p7 == nullptr) return;
  OPENSSL_free(p7->ctx.propq);
  ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(p7), ext::PKCS7_it());
}

PKCS7* d2i_PKCS7(PKCS7** a, const unsigned char** in, long len) {
  PKCS7* p7 = reinterpret_cast<PKCS7*>(ASN1_item_d2i(
      reinterpret_cast<ASN1_VALUE**>(a), in, len, ext::PKCS7_it()));
  STACK_OF(PKCS7_SIGNER_INFO)* signers =
      p7 ? ext::PKCS7_get_signer_info(p7) : nullptr;
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i)
    sk_PKCS7_SIGNER_INFO_value(signers, i)->ctx = &p7->ctx;
  return p7;
}

int i2d_PKCS7(const PKCS7* p7, unsigned char** out) {
  return ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(p7), out,
                       ext::PKCS7_it());
}

}  // namespace ext
