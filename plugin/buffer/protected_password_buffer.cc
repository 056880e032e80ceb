/*
 * Keeps the typed text encrypted in memory and edits it by decrypting, changing and encrypting the
 * whole text again. The constructor draws the key material once; GetMaskedKey derives the working
 * key from it for Encrypt and Decrypt, on which the other operations rest. Append and RemoveLast
 * prepare the new cipher text in a local buffer and replace the members last, so that text and
 * count change together or not at all.
 */
#include "buffer/protected_password_buffer.h"

#include <algorithm>
#include <cstring>

#include "envelope/random.h"
#include "envelope/sm4_cbc.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr size_t kKeyMaterialSize = 32;
// EncryptWithSessionKey refuses a client random of any other length, so this size cannot change
// alone.
constexpr size_t kClientRandomSize = 16;

}  // namespace

CProtectedPasswordBuffer::CProtectedPasswordBuffer() {
  keyMaterial_ = WipingBuffer::Allocate(kKeyMaterialSize);
  // Without random key material there is no key: an all-zero one would be
  // usable by anyone.
  if (!keyMaterial_ || GenerateRandom(keyMaterial_.data(), kKeyMaterialSize, false) != result::kOk) {
    // The allocation may have succeeded while the random source failed; dropping the buffer makes
    // GetMaskedKey return result::kNoKeyMaterial instead of a key.
    keyMaterial_.Reset();
    return;
  }
  WipingBuffer clientRandom = WipingBuffer::Allocate(kClientRandomSize);
  // The key material is kept on this path, so the text can still be stored and read; only the
  // operations that need the client random fail.
  if (!clientRandom || GenerateRandom(clientRandom.data(), kClientRandomSize, false) != result::kOk) return;
  Encrypt(clientRandom.data(), clientRandom.length(), &encryptedClientRandom_);
}

int32_t CProtectedPasswordBuffer::GetMaskedKey(WipingBuffer* out) const {
  if (out == nullptr) return result::kInvalidArgument;
  if (!keyMaterial_ || keyMaterial_.length() <= 0) return result::kNoKeyMaterial;
  const unsigned char* k = keyMaterial_.data();
  const size_t n = static_cast<size_t>(keyMaterial_.length());
  WipingBuffer masked = WipingBuffer::Allocate(n);
  if (!masked) return result::kOutOfMemory;
  // The mask depends on the key material alone, so repeated calls give the same key and earlier
  // cipher texts stay readable. With k[0] = 0x12, k[31] = 0x41 and k[16] = 0x5A it is 0x53 & 0x5A
  // = 0x52, and the first key byte becomes 0x40.
  const unsigned char mask = static_cast<unsigned char>((k[0] | k[n - 1]) & k[n / 2]);
  for (size_t i = 0; i < n; ++i) masked.data()[i] = k[i] ^ mask;
  *out = std::move(masked);
  return result::kOk;
}

int32_t CProtectedPasswordBuffer::Encrypt(const unsigned char* data, int n, WipingBuffer* out) const {
  if (data == nullptr || n <= 0 || out == nullptr) return result::kInvalidArgument;
  WipingBuffer key;
  if (const int32_t code = GetMaskedKey(&key); code != result::kOk) return code;
  return Sm4KdfEncrypt(data, n, key.data(), key.length(), out) == result::kOk ? result::kOk : result::kEncryptionFailed;
}

int32_t CProtectedPasswordBuffer::Decrypt(const unsigned char* data, int n, WipingBuffer* out) const {
  if (data == nullptr || n <= 0 || out == nullptr) return result::kNoKeyMaterial;
  WipingBuffer key;
  if (const int32_t code = GetMaskedKey(&key); code != result::kOk) return code;
  return Sm4KdfDecrypt(data, n, key.data(), key.length(), out) == result::kOk ? result::kOk : result::kDecryptionFailed;
}

int32_t CProtectedPasswordBuffer::GetPlainText(WipingBuffer* out) const {
  if (out == nullptr) return result::kInvalidArgument;
  // An empty text counts as success, which lets Append start from nothing; callers that need a
  // text check the length themselves.
  if (!encryptedText_ || encryptedText_.length() <= 0) {
    out->Reset();
    return result::kOk;
  }
  return result::FromErrorNumber(Decrypt(encryptedText_.data(), encryptedText_.length(), out));
}

int32_t CProtectedPasswordBuffer::Append(const char* chars, int n) {
  if (chars == nullptr || n <= 0) return result::kInvalidArgument;
  WipingBuffer text;
  if (const int32_t code = GetPlainText(&text); code != result::kOk) return code;
  const size_t old_length = static_cast<size_t>(text.length());
  WipingBuffer joined = WipingBuffer::Allocate(old_length + static_cast<size_t>(n));
  if (!joined) return result::kOutOfMemory;
  if (old_length > 0) std::memcpy(joined.data(), text.data(), old_length);
  std::memcpy(joined.data() + old_length, chars, static_cast<size_t>(n));
  WipingBuffer encrypted;
  if (const int32_t code = Encrypt(joined.data(), joined.length(), &encrypted); code != result::kOk) return code;
  // Nothing after this point can fail, so the cipher text and its count stay in step.
  encryptedText_ = std::move(encrypted);
  characterCount_ = joined.length();
  return result::kOk;
}

int32_t CProtectedPasswordBuffer::RemoveLast() {
  WipingBuffer text;
  if (const int32_t code = GetPlainText(&text); code != result::kOk) return code;
  WipingBuffer encrypted;
  // Encrypt refuses zero bytes, so removing the only byte leaves `encrypted` empty, and the move
  // below then stores the empty state.
  if (text.length() > 1) {
    if (const int32_t code = Encrypt(text.data(), text.length() - 1, &encrypted); code != result::kOk) return code;
  }
  encryptedText_ = std::move(encrypted);
  // On an empty text the count would become -1 without the lower bound.
  characterCount_ = std::max(characterCount_ - 1, 0);
  return result::kOk;
}

// Since the client random survives, an encrypted copy handed out earlier still matches values
// formed from text typed afterwards.
int32_t CProtectedPasswordBuffer::Clear() {
  encryptedText_.Reset();
  characterCount_ = 0;
  return result::kOk;
}

}  // namespace vorn
