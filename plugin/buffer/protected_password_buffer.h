#ifndef VORN_PLUGIN_BUFFER_PROTECTED_PASSWORD_BUFFER_H
#define VORN_PLUGIN_BUFFER_PROTECTED_PASSWORD_BUFFER_H

#include <cstdint>

#include "envelope/envelope.h"
#include "memory/wiping_buffer.h"

namespace vorn {

// CProtectedPasswordBuffer holds what was typed into one password field only
// SM4-CBC-encrypted, under a key and IV derived from 32 random bytes of key
// material, together with the encrypted 16-byte client random. Every
// operation decrypts into a wiping temporary and hands out only digests,
// verdicts or enveloped values. Failed operations change nothing.
class CProtectedPasswordBuffer {
 public:
  // Draws the key material and the client random. When the random source
  // fails, the buffer keeps no key material (every operation then fails
  // with result::kNoKeyMaterial) or no client random.
  CProtectedPasswordBuffer();

  CProtectedPasswordBuffer(const CProtectedPasswordBuffer&) = delete;
  CProtectedPasswordBuffer& operator=(const CProtectedPasswordBuffer&) = delete;

  // characterCount is the number of bytes typed.
  int32_t characterCount() const { return characterCount_; }
  // encryptedTextLength is the size of the stored cipher text, 0 while the
  // text is empty.
  int32_t encryptedTextLength() const { return encryptedText_.length(); }

  // GetMaskedKey sets `out` to the key material, each byte XOR-ed with
  // (k[0] | k[31]) & k[16]. It returns 0, result::kInvalidArgument,
  // result::kNoKeyMaterial or result::kOutOfMemory.
  int32_t GetMaskedKey(WipingBuffer* out) const;

  // Encrypt sets `out` to the SM4-CBC cipher text of the `n` bytes at `data`
  // under the buffer's key: 0, result::kInvalidArgument, the GetMaskedKey codes or
  // result::kEncryptionFailed.
  int32_t Encrypt(const unsigned char* data, int n, WipingBuffer* out) const;

  // Decrypt reverses Encrypt; `out` is zero after the plaintext. It returns
  // 0, result::kNoKeyMaterial (also for missing data), the GetMaskedKey codes
  // or result::kDecryptionFailed.
  int32_t Decrypt(const unsigned char* data, int n, WipingBuffer* out) const;

  // GetPlainText sets `out` to the NUL-terminated text, or to nothing (length
  // 0) when the text is empty. It returns 0 or the Decrypt codes.
  int32_t GetPlainText(WipingBuffer* out) const;

  // Append adds the `n` bytes at `chars` to the text: 0, result::kInvalidArgument,
  // the GetPlainText and Encrypt codes, or result::kOutOfMemory.
  int32_t Append(const char* chars, int n);

  // RemoveLast drops the text's last byte; an empty text stays empty. It
  // returns 0 or the GetPlainText and Encrypt codes.
  int32_t RemoveLast();

  // Clear empties the text; the key material and client random stay.
  int32_t Clear();

  // GetHash sets `out` to the digest `digest_nid` of the host name, two
  // backslashes, the login name (empty when unreadable), two backslashes and
  // the text. It returns 0, result::kInvalidArgument, result::kNoPassword, or the
  // GetPlainText and ComputeDigest codes.
  int32_t GetHash(WipingBuffer* out, int digest_nid) const;

  // GetStrength sets `*out` to the number (capped at 3) of the classes lower
  // case, upper case, digit and other printable that the text's bytes fall
  // in. It returns 0, result::kInvalidArgument, result::kNoPassword or the GetPlainText codes.
  int32_t GetStrength(int32_t* out) const;

  // IsWeak sets `*out` to 1 when the text is a weak password, else 0. It
  // returns 0, result::kInvalidArgument, result::kNoPassword or the GetPlainText codes.
  int32_t IsWeak(int32_t* out) const;

  // MatchRegExp sets `*out` to 1 when the extended regular expression
  // `pattern` matches the text, else 0. It returns 0, result::kInvalidArgument,
  // result::kNoPassword, the GetPlainText codes or a mapped compile error; `*out` is
  // written only when the match ran.
  int32_t MatchRegExp(const char* pattern, int32_t* out) const;

  // GetEncryptedClientRandom sets `out` to the NUL-terminated one-line Base64
  // text of the client random encrypted under `key`: with `cipher_type` 1 the
  // 64-byte SM2 point (raw C1C3C2), otherwise a DER RSAPublicKey (PKCS#1
  // v1.5). It returns 0, result::kInvalidArgument, the Decrypt codes, or the SM2,
  // RSA and Base64 codes.
  int32_t GetEncryptedClientRandom(const unsigned char* key, int key_length, int cipher_type,
                                   WipingBuffer* out) const;

  // GetValue forms the value (`output_value_type` 1: the text; 2: the
  // one-line Base64 of its SHA-1 digest), passes it through `first`, the
  // session-key step (only without transforms, or with `force_key_step` 1)
  // and `second`, and sets `out` to the result. It returns 0,
  // result::kInvalidArgument, result::kNoPassword, result::kUnknownOutputValueType or the codes of
  // the failing step.
  int32_t GetValue(const char* server_random, int server_random_length, int server_random_is_raw,
                   int output_value_type, int cipher_type, const unsigned char* pin_key,
                   int pin_key_length, WipingBuffer* out, ValueTransform first,
                   void* first_context, ValueTransform second, void* second_context,
                   int force_key_step) const;

  // EncryptWithSessionKey encrypts the `data_length` bytes at `data` under a
  // key built from the 16-byte server random (Base64 unless `raw`) and the
  // client random: SM4-CBC with `cipher_type` 1, else DES-EDE3-CBC. With a
  // PIN key the data is first replaced by the hexadecimal RSA encryption of
  // its PIN block (cipher type 0 only). It returns 0, result::kInvalidArgument,
  // result::kPinBlockCipherType, or the decoding, Decrypt, RSA and cipher codes.
  int32_t EncryptWithSessionKey(const char* server_random, int server_random_length, int raw,
                                int cipher_type, const unsigned char* pin_key, int pin_key_length,
                                const unsigned char* data, int data_length, WipingBuffer* out) const;

  // VerifySignatureHex checks `signature` over `message` (all texts
  // hexadecimal) under `first_key` or else `second_key`: with `type` 1 SM2
  // (a 64-byte message and signature r || s, 64-byte points), otherwise RSA
  // with SHA-1 (DER RSAPublicKey). It returns 0 when either key verifies;
  // else the decoding codes or the second attempt's code.
  static int32_t VerifySignatureHex(const char* message, const char* signature,
                                    const char* first_key, const char* second_key, int type);
  // VerifySignatureBase64 is VerifySignatureHex for Base64 texts.
  static int32_t VerifySignatureBase64(const char* message, const char* signature,
                                       const char* first_key, const char* second_key, int type);

 private:
  WipingBuffer keyMaterial_;
  WipingBuffer encryptedClientRandom_;
  WipingBuffer encryptedText_;  // empty while the text is empty
  int32_t characterCount_ = 0;
};

}  // namespace vorn

#endif  // VORN_PLUGIN_BUFFER_PROTECTED_PASSWORD_BUFFER_H
