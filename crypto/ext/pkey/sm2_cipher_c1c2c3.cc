/*
 * Repacks SM2 cipher text between the ASN.1 structure and one raw byte string. The hash comes
 * before the cipher text in SM2Cipher but after it in the raw form, so both directions swap the
 * two.
 */
#include "sm2_cipher_c1c2c3.h"

#include <openssl/bn.h>

#include <cstring>

#include "gm/sm2.h"
#include "sm2/sm2_cipher.h"

namespace ext::pkey {
namespace {

constexpr int kCoordinateLength = 32;

}  // namespace

// The caller must make sure that raw holds C1, mlen bytes of C2 and then C3, and that mlen fits an
// int.
Sm2CipherPtr sm2_cipher_from_c1c2c3(const unsigned char* raw, size_t mlen) {
  Sm2CipherPtr cipher(SM2Cipher_new());
  const unsigned char* c2 = raw + gm::sm2::kC1Length;
  // Byte 0 is the point form, so x1 starts at byte 1 and y1 at byte 33.
  if (!cipher || !BN_bin2bn(raw + 1, kCoordinateLength, cipher->XCoordinate) ||
      !BN_bin2bn(raw + 1 + kCoordinateLength, kCoordinateLength,
                 cipher->YCoordinate) ||
      !ASN1_OCTET_STRING_set(cipher->HASH, c2 + mlen, gm::sm2::kC3Length) ||
      !ASN1_OCTET_STRING_set(cipher->cipherText, c2, static_cast<int>(mlen)))
    return nullptr;
  return cipher;
}

OpensslBytes c1c2c3_from_sm2_cipher(const SM2Cipher* cipher, size_t* mlen) {
  const int c2_length = ASN1_STRING_length(cipher->cipherText);
  // These lengths size the buffer and the copies below, so they are checked first.
  if (ASN1_STRING_length(cipher->HASH) != gm::sm2::kC3Length || c2_length < 1 ||
      c2_length > gm::SM2_MAX_MESSAGE_LENGTH)
    return nullptr;
  const size_t length = gm::SM2_CIPHERTEXT_OVERHEAD + size_t(c2_length);
  OpensslBytes raw(static_cast<unsigned char*>(OPENSSL_malloc(length)));
  if (!raw) return nullptr;
  unsigned char* c2 = raw.get() + gm::sm2::kC1Length;
  raw[0] = POINT_CONVERSION_UNCOMPRESSED;
  // BN_bn2binpad fills with leading zeros up to 32 bytes, which keeps a small coordinate in its
  // place, and fails on a wider value.
  if (BN_bn2binpad(cipher->XCoordinate, raw.get() + 1, kCoordinateLength) < 0 ||
      BN_bn2binpad(cipher->YCoordinate, raw.get() + 1 + kCoordinateLength,
                   kCoordinateLength) < 0)
    return nullptr;
  std::memcpy(c2, ASN1_STRING_get0_data(cipher->cipherText), size_t(c2_length));
  std::memcpy(c2 + c2_length, ASN1_STRING_get0_data(cipher->HASH),
              gm::sm2::kC3Length);
  *mlen = size_t(c2_length);
  return raw;
}

}  // namespace ext::pkey
