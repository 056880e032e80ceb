/*
 * Turns the stored password into the value that leaves the buffer, and envelopes the client random
 * so that the holder of the matching private key can rebuild the session key. GetValue runs a
 * chain of text or digest, first transform, session-key encryption and second transform, with each
 * stage's output replacing `value`. EncryptWithSessionKey mixes the caller's server random with
 * the client random kept encrypted in the buffer. GetEncryptedClientRandom exports that same
 * client random, which these methods only read, so it may be called before or after GetValue.
 */
#include <openssl/obj_mac.h>

#include <cstring>

#include "buffer/protected_password_buffer.h"
#include "encoding/base64.h"
#include "encoding/hex.h"
#include "envelope/digest.h"
#include "envelope/rsa.h"
#include "envelope/sm2_encrypt.h"
#include "envelope/sm4_cbc.h"
#include "envelope/symmetric_cipher.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr int kSm2PointSize = 64;
constexpr int kSessionRandomSize = 16;
constexpr int kPinBlockSize = 8;
constexpr int kPinDigits = 12;

// The PIN block: the data length, then the low four bits of up to twelve
// data bytes, two to a byte, padded with F.
void BuildPinBlock(const unsigned char* data, int length, unsigned char block[kPinBlockSize]) {
  // Filling with 0xFF first provides the padding: the loop then replaces single half-bytes.
  // `12345` gives 05 12 34 5F FF FF FF FF. Twelve digits reach only block[6], so the last byte is
  // FF in any case.
  std::memset(block, 0xFF, kPinBlockSize);
  block[0] = static_cast<unsigned char>(length);
  for (int i = 0; i < length && i < kPinDigits; ++i) {
    unsigned char& target = block[1 + i / 2];
    const unsigned char digit = data[i] & 0x0F;
    // Even positions go into the high half and odd ones into the low half; the mask keeps the
    // other half, which holds padding or the digit before.
    target = (i % 2 == 0) ? static_cast<unsigned char>((target & 0x0F) | digit << 4)
                          : static_cast<unsigned char>((target & 0xF0) | digit);
  }
}

}  // namespace

int32_t CProtectedPasswordBuffer::GetEncryptedClientRandom(const unsigned char* key, int key_length,
                                                           int cipher_type, WipingBuffer* out) const {
  if (key == nullptr || key_length <= 0 || out == nullptr) return result::kInvalidArgument;
  WipingBuffer clientRandom;
  // If the constructor could not produce a client random, the length here is 0 and Decrypt answers
  // result::kNoKeyMaterial.
  if (const int32_t code = Decrypt(encryptedClientRandom_.data(), encryptedClientRandom_.length(), &clientRandom);
      code != result::kOk)
    return code;
  WipingBuffer cipher;
  int32_t code;
  if (cipher_type == 1) {
    // The point is passed on as two 32-byte halves, so any other key length has to be refused
    // before the split.
    if (key_length != kSm2PointSize) return result::kInvalidArgument;
    code = Sm2PublicEncrypt(clientRandom.data(), clientRandom.length(), key, kSm2PointSize / 2,
                            key + kSm2PointSize / 2, kSm2PointSize / 2, &cipher);
  } else {
    code = RsaPublicEncrypt(key, key_length, clientRandom.data(), clientRandom.length(), &cipher,
                            kRsaPkcs1Padding);
  }
  if (code != result::kOk) return code;
  return Base64EncodeAlloc(cipher.data(), cipher.length(), out, kBase64NoLineBreaks);
}

// `out` is assigned only after the last stage has succeeded, so a failing call leaves the caller's
// buffer as it was. The server random, cipher type and PIN key matter only if the session-key
// stage runs; otherwise they are not even checked.
int32_t CProtectedPasswordBuffer::GetValue(const char* server_random, int server_random_length,
                                           int server_random_is_raw, int output_value_type,
                                           int cipher_type, const unsigned char* pin_key,
                                           int pin_key_length, WipingBuffer* out,
                                           ValueTransform first, void* first_context,
                                           ValueTransform second, void* second_context,
                                           int force_key_step) const {
  if (out == nullptr) return result::kInvalidArgument;
  WipingBuffer text;
  if (const int32_t code = GetPlainText(&text); code != result::kOk) return code;
  if (text.length() < 1) return result::kNoPassword;

  WipingBuffer value;
  if (output_value_type == 1) {
    value = WipingBuffer::Allocate(static_cast<size_t>(text.length()));
    if (!value) return result::kOutOfMemory;
    std::memcpy(value.data(), text.data(), value.capacity());
  } else if (output_value_type == 2) {
    WipingBuffer digest;
    if (const int32_t code = ComputeDigest(text.data(), text.length(), NID_sha1, &digest); code != result::kOk)
      return code;
    if (const int32_t code = Base64EncodeAlloc(digest.data(), digest.length(), &value, kBase64NoLineBreaks);
        code != result::kOk)
      return code;
  } else {
    return result::kUnknownOutputValueType;
  }

  // A negative code from `first` ends the call, while zero or a positive one lets the chain go on;
  // `second` must return exactly result::kOk.
  if (first != nullptr) {
    WipingBuffer transformed;
    if (const int32_t code = first(value.data(), value.length(), &transformed, first_context); code < 0)
      return code;
    value = std::move(transformed);
  }
  // Without transforms the value is encrypted here. With either one present, the transforms are
  // expected to do the work and this stage is skipped, unless force_key_step is 1: then the order
  // is first, encryption, second.
  if ((first == nullptr && second == nullptr) || force_key_step == 1) {
    WipingBuffer encrypted;
    if (const int32_t code = EncryptWithSessionKey(server_random, server_random_length, server_random_is_raw,
                                                   cipher_type, pin_key, pin_key_length, value.data(),
                                                   value.length(), &encrypted);
        code < 0)
      return code;
    value = std::move(encrypted);
  }
  if (second != nullptr) {
    WipingBuffer transformed;
    if (const int32_t code = second(value.data(), value.length(), &transformed, second_context); code != result::kOk)
      return result::FromErrorNumber(code);
    value = std::move(transformed);
  }
  *out = std::move(value);
  return result::kOk;
}

// The key and IV come entirely from the two 16-byte randoms, and both layouts below use each of
// the 32 bytes once. Whoever decrypts must cut the randoms up in the same way, so the offsets are
// part of the data format.
int32_t CProtectedPasswordBuffer::EncryptWithSessionKey(const char* server_random, int server_random_length,
                                                        int raw, int cipher_type, const unsigned char* pin_key,
                                                        int pin_key_length, const unsigned char* data,
                                                        int data_length, WipingBuffer* out) const {
  if (server_random == nullptr || data == nullptr || out == nullptr || server_random_length <= 0 ||
      data_length <= 0)
    return result::kInvalidArgument;
  WipingBuffer serverBytes;
  if (raw != 0) {
    serverBytes = WipingBuffer::Allocate(static_cast<size_t>(server_random_length));
    if (!serverBytes) return result::kOutOfMemory;
    std::memcpy(serverBytes.data(), server_random, serverBytes.capacity());
  } else if (const int32_t code = Base64DecodeAlloc(server_random, server_random_length, &serverBytes);
             code != result::kOk) {
    return code;
  }
  // The copies below read fixed offsets up to byte 15 of both randoms, so a shorter one would be
  // read past its end; the client random gets the same check after decryption.
  if (serverBytes.length() != kSessionRandomSize) return result::kInvalidArgument;
  WipingBuffer clientRandom;
  if (const int32_t code = Decrypt(encryptedClientRandom_.data(), encryptedClientRandom_.length(), &clientRandom);
      code != result::kOk)
    return code;
  if (clientRandom.length() != kSessionRandomSize) return result::kDecryptionFailed;

  // Declared outside the block because `data` points into it after the PIN step and must stay
  // valid until the cipher call.
  WipingBuffer pinText;
  if (pin_key != nullptr && pin_key_length != 0) {
    if (cipher_type != 0) return result::kPinBlockCipherType;
    unsigned char block[kPinBlockSize];
    BuildPinBlock(data, data_length, block);
    WipingBuffer pinCipher;
    const int32_t code = RsaPublicEncrypt(pin_key, pin_key_length, block, kPinBlockSize, &pinCipher,
                                          kRsaPkcs1Padding);
    // `block` is a plain stack array that nothing wipes on its own. It is cleared before the code
    // is examined, so the failure path clears it too.
    OPENSSL_cleanse(block, sizeof(block));
    if (code != result::kOk) return code;
    if (const int32_t hex = HexEncode(pinCipher.data(), pinCipher.length(), &pinText, false); hex != result::kOk)
      return hex;
    // From here on the hexadecimal text is what gets encrypted, two characters per RSA byte: a
    // 2048-bit key gives 256 bytes and so 512 characters.
    data = pinText.data();
    data_length = pinText.length();
  }

  const unsigned char* s = serverBytes.data();
  const unsigned char* c = clientRandom.data();
  if (cipher_type == 1 && !pinText) {
    // SM4 layout: the key is s[0..7] then c[0..7], the IV is s[8..15] then c[8..15].
    unsigned char key[16], iv[16];
    std::memcpy(key, s, 8);
    std::memcpy(key + 8, c, 8);
    std::memcpy(iv, s + 8, 8);
    std::memcpy(iv + 8, c + 8, 8);
    const int32_t code = Sm4CbcEncrypt(data, data_length, iv, sizeof(iv), key, sizeof(key), out);
    OPENSSL_cleanse(key, sizeof(key));
    OPENSSL_cleanse(iv, sizeof(iv));
    return code;
  }
  // Triple-DES layout, used for cipher types other than 1: the key is s[0..11] then c[0..11], the
  // IV is s[12..15] then c[12..15]. The three DES keys are therefore s[0..7], s[8..11] with
  // c[0..3], and c[4..11].
  unsigned char key[24], iv[8];
  std::memcpy(key, s, 12);
  std::memcpy(key + 12, c, 12);
  std::memcpy(iv, s + 12, 4);
  std::memcpy(iv + 4, c + 12, 4);
  const int32_t code = SymmetricEncrypt(NID_des_ede3_cbc, iv, key, sizeof(key), data, data_length, out);
  OPENSSL_cleanse(key, sizeof(key));
  OPENSSL_cleanse(iv, sizeof(iv));
  return code;
}

}  // namespace vorn
