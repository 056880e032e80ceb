/*
 * Turns PKCS7 structures into DER and back through the ext codec, and assembles ContentInfo and
 * SignedData encodings directly from tagged pieces.
 */
#include "pkcs7_test_util.h"

#include <openssl/objects.h>

namespace ext::test {

Bytes Encode(const PKCS7* p7) {
  unsigned char* der = nullptr;
  const int length = ext::i2d_PKCS7(p7, &der);
  return TakeDer(der, length);
}

Pkcs7 Decode(const Bytes& der) {
  const unsigned char* p = der.data();
  Pkcs7 p7(ext::d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  // The decoder moves p past what it parsed, so with bytes left over p stops before the end and
  // the result is discarded.
  if (p7 && p != der.data() + der.size()) p7.reset();
  return p7;
}

Bytes ContentInfoDer(const char* type_oid, const Bytes& content) {
  return Tlv(kSequenceTag, Cat({OidDer(type_oid), Tlv(0xA0, content)}));
}

Bytes SignedDataDer(const Bytes& content_info, const Bytes& digests) {
  return Tlv(kSequenceTag, Cat({IntegerDer(1), Tlv(0x31, digests), content_info,
                                Tlv(0x31, {})}));
}

std::string Dotted(const ASN1_OBJECT* object) {
  char text[128];
  return OBJ_obj2txt(text, sizeof(text), object, 1) > 0 ? text : "";
}

}  // namespace ext::test
