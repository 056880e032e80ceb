/*
 * Maps NIDs to EVP ciphers and encrypts byte buffers with some of them. Both public encrypt
 * functions go through Encrypt, which looks the cipher up, lets CipherTextRoom approve the key
 * length and size the output, and then runs the EVP calls. The lookup knows more ciphers than
 * encryption accepts: AES-256-ECB and SM4-CBC are found but get no room, and so are refused.
 */
#include "envelope/symmetric_cipher.h"

#include <openssl/obj_mac.h>

#include "gm/sm4.h"
#include "gm/sm_objects.h"
#include "memory/openssl_ptr.h"
#include "result_codes.h"

namespace vorn {

int32_t GetCipherByNid(int nid, const EVP_CIPHER** cipher) {
  if (cipher == nullptr) return result::kInvalidArgument;
  const EVP_CIPHER* found = nullptr;
  switch (nid) {
    case NID_rc4: found = EVP_rc4(); break;
    case NID_des_ede3_ecb: found = EVP_des_ede3(); break;
    case NID_des_ede3_cbc: found = EVP_des_ede3_cbc(); break;
    case NID_aes_256_ecb: found = EVP_aes_256_ecb(); break;
    default:
      // The SM4 NID comes from a call, not from an OpenSSL constant, and is compared here.
      if (nid == gm::sm_nid(gm::SmObject::sm4_cbc)) found = gm::EVP_sm4_cbc();
      break;
  }
  if (found == nullptr) return result::kInvalidArgument;
  *cipher = found;
  return result::kOk;
}

namespace {

// The room that the cipher `nid` with a `key_length`-byte key needs for the
// cipher text of `n` bytes, or 0 when the pair is not one of ours.
size_t CipherTextRoom(int nid, int key_length, size_t n, bool padding) {
  if (nid == NID_rc4) return key_length == 16 ? n : 0;
  if (key_length != 24) return 0;
  if (nid == NID_des_ede3_ecb) return n / 8 * 8 + 8;
  // With padding, 16 bytes need 24; without it the output is as long as the input. The ECB line
  // above reserves the extra block either way.
  if (nid == NID_des_ede3_cbc) return padding ? n / 8 * 8 + 8 : n;
  return 0;
}

int32_t Encrypt(int nid, const unsigned char* iv, const unsigned char* key, int key_length,
                const unsigned char* data, int n, bool padding, WipingBuffer* out) {
  if (data == nullptr || n <= 0 || key == nullptr || out == nullptr) return result::kInvalidArgument;
  const EVP_CIPHER* cipher = nullptr;
  if (const int32_t code = GetCipherByNid(nid, &cipher); code != result::kOk)
    return result::FromErrorNumber(code);
  const size_t room = CipherTextRoom(nid, key_length, static_cast<size_t>(n), padding);
  // `n` is at least 1 here, so an accepted pair never yields 0 and the value can serve as the
  // refusal.
  if (room == 0) return result::kInvalidArgument;
  WipingBuffer cipher_text = WipingBuffer::Allocate(room);
  if (!cipher_text) return result::kOutOfMemory;
  const UniqueCipherCtx ctx(EVP_CIPHER_CTX_new());
  int update = 0;
  int final = 0;
  // EVP is not told the key length and reads as many bytes as the cipher takes, which is why
  // CipherTextRoom must have matched it first. Padding is switched off after the init call,
  // because that call sets up the context for the cipher.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, iv) != 1 ||
      (!padding && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) ||
      EVP_EncryptUpdate(ctx.get(), cipher_text.data(), &update, data, n) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), cipher_text.data() + update, &final) != 1) {
    return result::kEncryptionFailed;
  }
  // The length is what was written, not the room: 16 bytes in unpadded ECB fill 16 of 24.
  cipher_text.set_length(update + final);
  *out = std::move(cipher_text);
  return result::kOk;
}

}  // namespace

int32_t SymmetricEncrypt(int nid, const unsigned char* iv, const unsigned char* key,
                         int key_length, const unsigned char* data, int n, WipingBuffer* out) {
  return Encrypt(nid, iv, key, key_length, data, n, true, out);
}

int32_t SymmetricEncryptNoPadding(int nid, const unsigned char* iv, const unsigned char* key,
                                  int key_length, const unsigned char* data, int n,
                                  WipingBuffer* out) {
  return Encrypt(nid, iv, key, key_length, data, n, false, out);
}

}  // namespace vorn
