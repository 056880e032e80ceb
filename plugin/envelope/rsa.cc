/*
 * Encrypts under, and verifies signatures against, an RSA public key given as DER bytes. Both
 * operations decode the key afresh through DecodeRsaPublicKey, then drive an EVP_PKEY context in
 * the order OpenSSL demands: init for the operation, then its parameters, then the operation
 * itself. Smart pointers hold key and context, so an early return releases them. Verification
 * hashes the message with ComputeDigest and gives OpenSSL only the finished digest.
 */
#include "envelope/rsa.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "envelope/digest.h"
#include "memory/openssl_ptr.h"
#include "result_codes.h"

namespace vorn {
namespace {

UniquePkey DecodeRsaPublicKey(const unsigned char* key, int key_length) {
  // d2i_PublicKey advances the pointer it is given past the parsed bytes, so it gets a copy.
  const unsigned char* p = key;
  return UniquePkey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, key_length));
}

}  // namespace

int32_t RsaPublicEncrypt(const unsigned char* key, int key_length, const unsigned char* data,
                         int n, WipingBuffer* out, int padding) {
  if (key == nullptr || data == nullptr || out == nullptr || key_length <= 0 || n <= 0)
    return result::kInvalidArgument;
  const UniquePkey pkey = DecodeRsaPublicKey(key, key_length);
  if (!pkey) return result::kRsaKeyNotDecodable;
  const int size = EVP_PKEY_get_size(pkey.get());
  if (size < 1) return result::kRsaKeySizeZero;
  WipingBuffer cipher = WipingBuffer::Allocate(static_cast<size_t>(size));
  if (!cipher) return result::kOutOfMemory;
  const UniquePkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
  // This goes in as the room available and comes back as the length of the cipher text.
  size_t written = cipher.capacity();
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), cipher.data(), &written, data, static_cast<size_t>(n)) != 1 ||
      written == 0) {
    return result::kEncryptionFailed;
  }
  cipher.set_length(static_cast<int>(written));
  *out = std::move(cipher);
  return result::kOk;
}

int32_t RsaVerifyDigest(const unsigned char* message, int n, const unsigned char* key,
                        int key_length, int digest_nid, const unsigned char* signature,
                        int signature_length) {
  if (message == nullptr || key == nullptr || signature == nullptr || n <= 0 ||
      key_length <= 0 || signature_length <= 0)
    return result::kInvalidArgument;
  const UniquePkey pkey = DecodeRsaPublicKey(key, key_length);
  if (!pkey) return result::kRsaKeyNotDecodable;
  WipingBuffer digest;
  if (const int32_t code = ComputeDigest(message, n, digest_nid, &digest); code != result::kOk) return code;
  const EVP_MD* md = nullptr;
  // The code needs no check, since ComputeDigest has just resolved the same NID.
  GetDigestByNid(digest_nid, &md);
  const UniquePkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
  // EVP_PKEY_verify gives 0 for a mismatch and a negative value for an error, so only 1 counts as
  // valid. Setting the digest type makes the check cover the algorithm named inside the signature
  // as well as the hash bytes.
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1 ||
      EVP_PKEY_verify(ctx.get(), signature, static_cast<size_t>(signature_length), digest.data(),
                      static_cast<size_t>(digest.length())) != 1) {
    return result::kBadSignature;
  }
  return result::kOk;
}

}  // namespace vorn
