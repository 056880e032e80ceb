/*
 * Encrypts a message to the public point of the context's key and writes it as a DER SM2Cipher.
 * gm::SM2_encrypt produces the raw bytes, which are repacked into the ASN.1 structure and then
 * encoded. A null out asks for a size and gets an upper bound, while a real call compares outlen
 * with the actual DER length and stores that length on success.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_KEY accessors

#include <openssl/asn1.h>
#include <openssl/ecerr.h>
#include <openssl/err.h>

#include "ext/sm2_pkey.h"
#include "gm/sm2.h"
#include "ossl_ptr.h"
#include "pkey_context.h"
#include "sm2/ossl_ptr.h"
#include "sm2_cipher_c1c2c3.h"

namespace ext {
namespace {

// The longest DER SM2Cipher of an `mlen`-byte message: each coordinate
// needs 33 content bytes when its top bit is set.
size_t der_bound(size_t mlen) {
  const int integer = ASN1_object_size(0, 33, V_ASN1_INTEGER);
  const int hash = ASN1_object_size(0, 32, V_ASN1_OCTET_STRING);
  const int c2 =
      ASN1_object_size(0, static_cast<int>(mlen), V_ASN1_OCTET_STRING);
  // For a 16-byte message the content is 2 * 35 + 34 + 18 = 122 bytes, and the sequence header
  // makes it 124.
  return size_t(ASN1_object_size(1, 2 * integer + hash + c2, V_ASN1_SEQUENCE));
}

}  // namespace

int pkey_ec_encrypt(EVP_PKEY_CTX* ctx, unsigned char* out, size_t* outlen,
                    const unsigned char* in, size_t inlen) {
  const EC_KEY* key = pkey::context_key(ctx);
  const int curve = pkey::sm2_curve_of(key);
  if (curve == NID_undef || outlen == nullptr || in == nullptr || inlen < 1 ||
      inlen > size_t(gm::SM2_MAX_MESSAGE_LENGTH))
    return -1;
  if (out == nullptr) {
    *outlen = der_bound(inlen);
    return 1;
  }
  gm::sm2::BnPtr x(BN_new()), y(BN_new());
  OpensslBytes raw(static_cast<unsigned char*>(
      OPENSSL_malloc(gm::SM2_CIPHERTEXT_OVERHEAD + inlen)));
  if (!x || !y || !raw || !pkey::public_coordinates(key, x.get(), y.get()) ||
      !gm::SM2_encrypt(curve, in, static_cast<int>(inlen), x.get(), y.get(),
                       raw.get()))
    return -1;
  const Sm2CipherPtr cipher =
      pkey::sm2_cipher_from_c1c2c3(raw.get(), inlen);
  const int der_length = cipher ? i2d_SM2Cipher(cipher.get(), nullptr) : -1;
  if (der_length <= 0) return -1;
  if (*outlen < size_t(der_length)) {
    ERR_raise(ERR_LIB_EC, EC_R_BUFFER_TOO_SMALL);
    return -1;
  }
  // i2d moves the pointer it is given past the bytes it writes, so it gets a copy of out.
  unsigned char* p = out;
  if (i2d_SM2Cipher(cipher.get(), &p) != der_length) return -1;
  *outlen = size_t(der_length);
  return 1;
}

}  // namespace ext
