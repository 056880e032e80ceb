// The raw SM2 cipher text C1C3C2 to its DER SM2_Cipher, checked with the
// library's own DER parser.
#include <openssl/asn1.h>
#include <openssl/bn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "envelope/sm2_encrypt.h"
#include "result_codes.h"

namespace {

// Converts a raw cipher text to DER and takes the result apart again, comparing each of its four
// items with the input bytes it came from. Bit 0 of the first input byte says whether the raw text
// carries a one-byte prefix before C1.
void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const bool prefix = (data[0] & 1) != 0;
  const unsigned char* raw = data + 1;
  const int length = static_cast<int>(size - 1);
  vorn::WipingBuffer der;
  const int32_t code = vorn::Sm2RawCipherToDer(raw, length, &der, prefix);
  // The fixed parts take 96 bytes: two 32-byte coordinates and a 32-byte C3. The limit ignores the
  // prefix, so 97 bytes with a prefix must convert, with an empty C2.
  if (length <= 96) {
    Check(code == vorn::result::kSm2CipherTooShort);
    return 0;
  }
  Check(code == vorn::result::kOk);
  const unsigned char* body = prefix ? raw + 1 : raw;
  const size_t c2_length = static_cast<size_t>(length - (prefix ? 1 : 0) - 96);

  const unsigned char* p = der.data();
  ASN1_SEQUENCE_ANY* items = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, der.length());
  // The parser moves p past what it read, so equality with the end rules out trailing bytes.
  Check(items != nullptr && p == der.data() + der.length() && sk_ASN1_TYPE_num(items) == 4);
  for (int i = 0; i < 2; ++i) {
    const ASN1_TYPE* item = sk_ASN1_TYPE_value(items, i);
    Check(ASN1_TYPE_get(item) == V_ASN1_INTEGER);
    // Compared as numbers because a DER INTEGER drops leading zero bytes and gains one when the
    // top bit is set.
    BIGNUM* value = ASN1_INTEGER_to_BN(item->value.integer, nullptr);
    BIGNUM* expected = BN_bin2bn(body + 32 * i, 32, nullptr);
    Check(value != nullptr && expected != nullptr && BN_cmp(value, expected) == 0);
    BN_free(value);
    BN_free(expected);
  }
  const ASN1_TYPE* c3 = sk_ASN1_TYPE_value(items, 2);
  const ASN1_TYPE* c2 = sk_ASN1_TYPE_value(items, 3);
  Check(ASN1_TYPE_get(c3) == V_ASN1_OCTET_STRING && ASN1_TYPE_get(c2) == V_ASN1_OCTET_STRING);
  Check(ASN1_STRING_length(c3->value.octet_string) == 32 &&
        std::memcmp(ASN1_STRING_get0_data(c3->value.octet_string), body + 64, 32) == 0);
  Check(static_cast<size_t>(ASN1_STRING_length(c2->value.octet_string)) == c2_length &&
        std::memcmp(ASN1_STRING_get0_data(c2->value.octet_string), body + 96, c2_length) == 0);
  // c2 and c3 point into items, so this release must follow their checks.
  sk_ASN1_TYPE_pop_free(items, ASN1_TYPE_free);
  return 0;
}
