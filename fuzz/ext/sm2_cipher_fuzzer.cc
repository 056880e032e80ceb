// d2i_SM2Cipher and the SM2 method's decrypt slot on arbitrary bytes, under
// a fixed key on the recommended curve. Besides crashes, it traps when a
// decoded SM2Cipher does not survive its own encoding, when decryption
// claims more bytes than it was given room for, and when a refused input
// leaves anything in the output buffer.
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_KEY

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ext/sm2_cipher.h"
#include "ext/sm2_pkey.h"
#include "gm/sm_objects.h"

namespace {

// The key the seed corpus was encrypted to (a test key, nothing else).
constexpr char kPrivateKey[] =
    "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8";

EVP_PKEY* NewKey() {
  const int curve = gm::sm_nid(gm::SmObject::ChinaSM2256);
  EC_GROUP* group = gm::SM2_group_new(curve);
  EC_KEY* ec_key = EC_KEY_new();
  BIGNUM* d = nullptr;
  EC_POINT* point = group ? EC_POINT_new(group) : nullptr;
  EVP_PKEY* wrapped = EVP_PKEY_new();
  EVP_PKEY* key = nullptr;
  if (point && ec_key && wrapped && BN_hex2bn(&d, kPrivateKey) &&
      EC_KEY_set_group(ec_key, group) && EC_KEY_set_private_key(ec_key, d) &&
      EC_POINT_mul(group, point, d, nullptr, nullptr, nullptr) &&
      EC_KEY_set_public_key(ec_key, point) &&
      EVP_PKEY_set1_EC_KEY(wrapped, ec_key))
    key = ext::EVP_PKEY_new_SM2(wrapped);
  EVP_PKEY_free(wrapped);
  EC_POINT_free(point);
  BN_clear_free(d);
  EC_KEY_free(ec_key);
  EC_GROUP_free(group);
  return key;
}

EVP_PKEY_CTX* DecryptContext() {
  static EVP_PKEY_CTX* const ctx = [] {
    EVP_PKEY* key = NewKey();
    EVP_PKEY_CTX* made = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    EVP_PKEY_free(key);  // the context holds its own reference
    if (made == nullptr || EVP_PKEY_decrypt_init(made) != 1) __builtin_trap();
    return made;
  }();
  return ctx;
}

void CheckEncodingRoundTrip(const ext::SM2Cipher* cipher) {
  unsigned char* der = nullptr;
  const int length = ext::i2d_SM2Cipher(cipher, &der);
  if (length <= 0) __builtin_trap();
  const unsigned char* p = der;
  ext::SM2Cipher* again = ext::d2i_SM2Cipher(nullptr, &p, length);
  if (again == nullptr || p != der + length ||
      BN_cmp(again->XCoordinate, cipher->XCoordinate) != 0 ||
      BN_cmp(again->YCoordinate, cipher->YCoordinate) != 0 ||
      ASN1_OCTET_STRING_cmp(again->HASH, cipher->HASH) != 0 ||
      ASN1_OCTET_STRING_cmp(again->cipherText, cipher->cipherText) != 0)
    __builtin_trap();
  ext::SM2Cipher_free(again);
  OPENSSL_free(der);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned char* p = data;
  ext::SM2Cipher* cipher = ext::d2i_SM2Cipher(nullptr, &p, long(size));
  if (cipher != nullptr) CheckEncodingRoundTrip(cipher);
  ext::SM2Cipher_free(cipher);

  std::vector<unsigned char> out(size + 1, 0xA5);
  size_t out_length = out.size();
  const int result =
      EVP_PKEY_decrypt(DecryptContext(), out.data(), &out_length, data, size);
  if (result == 1) {
    if (out_length > out.size()) __builtin_trap();
  } else {
    for (unsigned char byte : out)
      if (byte != 0xA5) __builtin_trap();
  }
  ERR_clear_error();
  return 0;
}
