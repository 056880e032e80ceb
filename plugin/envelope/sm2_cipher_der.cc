/*
 * Rewraps a raw SM2 cipher text as DER. The ASN.1 macros generate the new, free and i2d functions
 * of SM2_Cipher; Sm2RawCipherToDer fills such an object from fixed offsets in the raw bytes and
 * encodes it in two passes, one to measure and one to write. The object owns its members, and the
 * unique_ptr frees them with it.
 */
#include <openssl/asn1t.h>
#include <openssl/bn.h>

#include <memory>

#include "envelope/sm2_encrypt.h"
#include "result_codes.h"

namespace vorn {

// The plug-in's DER form of an SM2 cipher text; it encodes exactly like the
// library's SM2Cipher.
struct SM2_Cipher {
  BIGNUM* C1x;
  BIGNUM* C1y;
  ASN1_OCTET_STRING* C3;
  ASN1_OCTET_STRING* C2;
};

// The DER follows the order of these entries, so C3 precedes C2 as in the raw layout.
ASN1_SEQUENCE(SM2_Cipher) = {
    ASN1_SIMPLE(SM2_Cipher, C1x, BIGNUM),
    ASN1_SIMPLE(SM2_Cipher, C1y, BIGNUM),
    ASN1_SIMPLE(SM2_Cipher, C3, ASN1_OCTET_STRING),
    ASN1_SIMPLE(SM2_Cipher, C2, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(SM2_Cipher)

DECLARE_ASN1_FUNCTIONS(SM2_Cipher)
IMPLEMENT_ASN1_FUNCTIONS(SM2_Cipher)

namespace {

struct Sm2CipherFree {
  void operator()(SM2_Cipher* cipher) const { SM2_Cipher_free(cipher); }
};

constexpr int kRawHeaderSize = 96;  // x1, y1 and C3

}  // namespace

int32_t Sm2RawCipherToDer(const unsigned char* raw, int length, WipingBuffer* out, bool has_prefix) {
  if (raw == nullptr || out == nullptr || length <= kRawHeaderSize) return result::kSm2CipherTooShort;
  if (has_prefix) {
    ++raw;
    --length;
  }
  const std::unique_ptr<SM2_Cipher, Sm2CipherFree> cipher(SM2_Cipher_new());
  if (!cipher) return result::kDerEncodingFailed;
  // SM2_Cipher_new has already allocated the members, so these calls fill them in place. Of 114
  // raw bytes, C3 starts at 64 and the last 18, from 96 on, are C2.
  if (BN_bin2bn(raw, 32, cipher->C1x) == nullptr || BN_bin2bn(raw + 32, 32, cipher->C1y) == nullptr ||
      ASN1_OCTET_STRING_set(cipher->C3, raw + 64, 32) != 1 ||
      ASN1_OCTET_STRING_set(cipher->C2, raw + kRawHeaderSize, length - kRawHeaderSize) != 1)
    return result::kDerEncodingFailed;
  // The size has to be measured: an INTEGER drops leading zero bytes and gains one when its top
  // bit is set.
  const int size = i2d_SM2_Cipher(cipher.get(), nullptr);
  if (size <= 0) return result::kDerEncodingFailed;
  WipingBuffer der = WipingBuffer::Allocate(static_cast<size_t>(size));
  if (!der) return result::kOutOfMemory;
  unsigned char* p = der.data();
  if (i2d_SM2_Cipher(cipher.get(), &p) != size) return result::kDerEncodingFailed;
  *out = std::move(der);
  return result::kOk;
}

}  // namespace vorn
