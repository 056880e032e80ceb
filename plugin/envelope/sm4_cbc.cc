/*
 * Encrypts and decrypts byte buffers with SM4 in CBC mode through OpenSSL's EVP calls, using
 * either a given key and IV or a pair derived from a secret. The public functions only choose the
 * direction; Sm4KdfCrypt derives the pair and hands over to Sm4CbcCrypt, which does the cipher
 * work. The result is built in a local buffer and moved to `out` last, so a failure leaves the
 * caller's buffer as it was.
 */
#include "envelope/sm4_cbc.h"

#include <openssl/evp.h>

#include <cstring>

#include "gm/sm2.h"
#include "gm/sm4.h"
#include "memory/openssl_ptr.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr int kSm4BlockSize = 16;

int32_t Sm4CbcCrypt(bool encrypt, const unsigned char* data, int n, const unsigned char* iv,
                    int iv_length, const unsigned char* key, int key_length, WipingBuffer* out) {
  // Empty input is refused in both directions, although padding alone could fill a block.
  if (data == nullptr || n <= 0 || iv == nullptr || key == nullptr || out == nullptr ||
      iv_length != kSm4BlockSize || key_length != kSm4BlockSize)
    return result::kInvalidArgument;
  const int32_t failed = encrypt ? result::kEncryptionFailed : result::kDecryptionFailed;
  // Padding adds 1 to 16 bytes, so 20 bytes need 20 / 16 * 16 + 16 = 32, and 16 bytes also need
  // 32. Decryption gets a spare block, which leaves room for the terminator.
  const size_t capacity = encrypt ? static_cast<size_t>(n) / kSm4BlockSize * kSm4BlockSize + kSm4BlockSize
                                  : static_cast<size_t>(n) + kSm4BlockSize;
  WipingBuffer result = WipingBuffer::Allocate(capacity);
  if (!result) return result::kOutOfMemory;
  const UniqueCipherCtx ctx(EVP_CIPHER_CTX_new());
  int update = 0;
  int final = 0;
  // The chain stops at the first failure, so a null context is never used. Final writes behind
  // what Update produced; when decrypting, it is also the step that checks the padding.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), gm::EVP_sm4_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), result.data(), &update, data, n) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), result.data() + update, &final) != 1) {
    return failed;
  }
  // The library leaves the padding block in the output; clearing it keeps
  // the plaintext NUL-terminated.
  const size_t length = static_cast<size_t>(update + final);
  std::memset(result.data() + length, 0, result.capacity() - length);
  result.set_length(static_cast<int>(length));
  *out = std::move(result);
  return result::kOk;
}

int32_t Sm4KdfCrypt(bool encrypt, const unsigned char* data, int n, const unsigned char* secret,
                    int secret_length, WipingBuffer* out) {
  if (secret == nullptr || secret_length <= 0) return result::kInvalidArgument;
  WipingBuffer derived = WipingBuffer::Allocate(2 * kSm4BlockSize);
  if (!derived) return result::kOutOfMemory;
  // The length is in bits: 8 * 2 * 16 = 256 fills the 32 bytes of `derived`.
  if (gm::SM2_KDF(secret, static_cast<size_t>(secret_length), 8 * 2 * kSm4BlockSize, derived.data()) != 1)
    return result::kNotReady;
  const unsigned char* iv = derived.data();
  const unsigned char* key = derived.data() + kSm4BlockSize;
  // `iv` and `key` point into `derived`, which must outlive this call. `data`, `n` and `out` are
  // checked only in there.
  const int32_t code = Sm4CbcCrypt(encrypt, data, n, iv, kSm4BlockSize, key, kSm4BlockSize, out);
  return code < 0 ? code : result::kOk;
}

}  // namespace

int32_t Sm4CbcEncrypt(const unsigned char* data, int n, const unsigned char* iv, int iv_length,
                      const unsigned char* key, int key_length, WipingBuffer* out) {
  return Sm4CbcCrypt(true, data, n, iv, iv_length, key, key_length, out);
}

int32_t Sm4CbcDecrypt(const unsigned char* data, int n, const unsigned char* iv, int iv_length,
                      const unsigned char* key, int key_length, WipingBuffer* out) {
  return Sm4CbcCrypt(false, data, n, iv, iv_length, key, key_length, out);
}

int32_t Sm4KdfEncrypt(const unsigned char* data, int n, const unsigned char* secret,
                      int secret_length, WipingBuffer* out) {
  return Sm4KdfCrypt(true, data, n, secret, secret_length, out);
}

int32_t Sm4KdfDecrypt(const unsigned char* data, int n, const unsigned char* secret,
                      int secret_length, WipingBuffer* out) {
  return Sm4KdfCrypt(false, data, n, secret, secret_length, out);
}

}  // namespace vorn
