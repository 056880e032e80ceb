// Our PKCS#7 ContentInfo item on arbitrary bytes, and what reads a decoded
// one: the printer, the detached test, the signers with their certificates
// and signature checks, and the safe-bag unpacking of data. Besides
// crashes, it traps when a decoded ContentInfo does not re-encode stably.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crypto/ext/ossl_ptr.h"
#include "ext/pkcs12.h"
#include "ext/pkcs7.h"
#include "gm/sm_objects.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

using Pkcs7 = ext::Pkcs7Ptr;
using Bio = ext::BioChainPtr;
using Der = ext::OpensslBytes;

struct Encoding {
  Der der;
  int length = 0;
};

Encoding Encode(const PKCS7* p7) {
  unsigned char* raw = nullptr;
  const int length = ext::i2d_PKCS7(p7, &raw);
  return {Der(raw), length};
}

// The stock ANY type re-encodes a constructed universal tag 0 as an
// end-of-contents pair, which no decoder takes back. Our item only adds the
// content selector, so inputs holding one are spared the stability check.
// Primitive contents are searched too: the stock decoder also takes a SET OF
// whose tag says primitive.
bool HoldsConstructedTagZero(const unsigned char* p, long size) {
  const unsigned char* const end = p + size;
  while (p < end) {
    long length = 0;
    int tag = 0;
    int cls = 0;
    const int info = ASN1_get_object(&p, &length, &tag, &cls, end - p);
    if (info & 0x80) return false;
    if ((info & V_ASN1_CONSTRUCTED) && tag == V_ASN1_EOC &&
        cls == V_ASN1_UNIVERSAL)
      return true;
    // Indefinite contents follow inline up to their end pair: walk on.
    if (info & 1) continue;
    if (HoldsConstructedTagZero(p, length)) return true;
    p += length;
  }
  return false;
}

bool IsSigned(const PKCS7* p7) {
  const int nid = OBJ_obj2nid(p7->type);
  return nid == NID_pkcs7_signed ||
         nid == gm::sm_nid(gm::SmObject::sm_pkcs7_signedData);
}

void ReadSigned(PKCS7* p7) {
  ext::PKCS7_ctrl(p7, PKCS7_OP_GET_DETACHED_SIGNATURE, 0, nullptr);
  STACK_OF(PKCS7_SIGNER_INFO)* signers = ext::PKCS7_get_signer_info(p7);
  const Bio content(ext::PKCS7_dataDecode(p7, nullptr, nullptr, nullptr));
  if (!content) return;
  unsigned char chunk[512];
  while (BIO_read(content.get(), chunk, sizeof(chunk)) > 0) {
  }
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i) {
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, i);
    X509* cert = ext::PKCS7_cert_from_signer_info(p7, si);
    if (cert != nullptr)
      ext::PKCS7_signatureVerify(content.get(), p7, si, cert);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  const unsigned char* p = data;
  const Pkcs7 p7(ext::d2i_PKCS7(nullptr, &p, static_cast<long>(size)));
  if (p7) {
    Check(p > data && p <= data + size);
    const Encoding encoded = Encode(p7.get());
    if (encoded.length > 0 &&
        !HoldsConstructedTagZero(data, static_cast<long>(size))) {
      const unsigned char* q = encoded.der.get();
      const Pkcs7 again(ext::d2i_PKCS7(nullptr, &q, encoded.length));
      Check(again != nullptr);
      const Encoding reencoded = Encode(again.get());
      Check(reencoded.length == encoded.length &&
            std::memcmp(reencoded.der.get(), encoded.der.get(),
                        static_cast<size_t>(encoded.length)) == 0);
    }
    const Bio sink(BIO_new(BIO_s_null()));
    ASN1_item_print(sink.get(), reinterpret_cast<ASN1_VALUE*>(p7.get()), 0,
                    ext::PKCS7_it(), nullptr);
    if (IsSigned(p7.get())) ReadSigned(p7.get());
    sk_PKCS12_SAFEBAG_pop_free(ext::PKCS12_unpack_p7data(p7.get()),
                               PKCS12_SAFEBAG_free);
  }
  ERR_clear_error();
  return 0;
}
