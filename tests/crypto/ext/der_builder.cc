/*
 * Builds DER byte by byte and takes it apart again for tests. Tlv puts a tag and a definite length
 * before its content. The INTEGER and OID builders end in it, and Cat joins finished elements, so
 * nested structures are written from the inside out. TakeDer turns a library-allocated encoding
 * into Bytes, and SequenceElements splits a SEQUENCE into pieces that can be changed and joined
 * again.
 */
#include "der_builder.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>

#include <stdexcept>

#include "vector_file.h"

namespace ext::test {

Bytes Tlv(uint8_t tag, const Bytes& content) {
  Bytes out = {tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    // Long form: the length in as few big-endian bytes as it needs, after a byte that counts them.
    // 700 is 0x02BC, so it is written 82 02 BC.
    Bytes length;
    for (size_t rest = n; rest != 0; rest >>= 8)
      length.insert(length.begin(), static_cast<uint8_t>(rest & 0xFF));
    out.push_back(static_cast<uint8_t>(0x80 | length.size()));
    out.insert(out.end(), length.begin(), length.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Hex(const std::string& hex) { return vorn::test::HexToBytes(hex); }

Bytes IntegerDer(long value) {
  Bytes content;
  // Two's complement, shortest form: stop once the remaining sign bit
  // agrees with the value's.
  do {
    // 128 first gives 80, which would read as negative, so another round puts 00 before it. -128
    // stops at the single byte 80.
    content.insert(content.begin(), static_cast<uint8_t>(value & 0xFF));
    value >>= 8;
  } while (!((value == 0 && !(content.front() & 0x80)) ||
             (value == -1 && (content.front() & 0x80))));
  return Tlv(V_ASN1_INTEGER, content);
}

Bytes IntegerDer(const Bytes& magnitude) {
  size_t skip = 0;
  while (skip + 1 < magnitude.size() && magnitude[skip] == 0) ++skip;
  Bytes content(magnitude.begin() + static_cast<long>(skip), magnitude.end());
  // The loop above keeps a last zero byte, and an empty magnitude becomes 00 here, so zero is
  // encoded as 02 01 00 either way.
  if (content.empty() || content.front() & 0x80) content.insert(content.begin(), 0);
  return Tlv(V_ASN1_INTEGER, content);
}

Bytes OidDer(const char* dotted) {
  ASN1_OBJECT* object = OBJ_txt2obj(dotted, 1);
  if (object == nullptr) throw std::runtime_error("bad object identifier");
  const Bytes content(OBJ_get0_data(object),
                      OBJ_get0_data(object) + OBJ_length(object));
  ASN1_OBJECT_free(object);
  return Tlv(V_ASN1_OBJECT, content);
}

Bytes TakeDer(unsigned char* der, int length) {
  // A failed encoder returns zero or a negative length, which gives empty Bytes.
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  Bytes out(der, der + n);
  OPENSSL_clear_free(der, n);
  return out;
}

std::vector<Bytes> SequenceElements(const Bytes& der) {
  const unsigned char* p = der.data();
  long length = 0;
  int tag = 0, cls = 0;
  if (ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(der.size())) &
          0x80 ||
      tag != V_ASN1_SEQUENCE)
    throw std::runtime_error("not a SEQUENCE");
  const unsigned char* end = p + length;
  std::vector<Bytes> elements;
  while (p < end) {
    const unsigned char* start = p;
    // The limit is what remains of the sequence, so an element that claims more is an error and p
    // cannot pass end.
    if (ASN1_get_object(&p, &length, &tag, &cls, end - p) & 0x80)
      throw std::runtime_error("bad element");
    p += length;
    elements.emplace_back(start, p);
  }
  return elements;
}

}  // namespace ext::test
