/*
 * Verifies a signature over a message against two candidate public keys, all passed as text, and
 * succeeds when either key accepts it. The two public methods differ only in the decoder they hand
 * to the shared routine, hex or Base64. That routine rejects null pointers, decodes all four
 * inputs into local buffers and then tries the keys in order.
 */
#include <openssl/obj_mac.h>

#include <cstring>
#include <utility>

#include "buffer/protected_password_buffer.h"
#include "encoding/base64.h"
#include "encoding/hex.h"
#include "envelope/signature.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr int kSm2Size = 64;

using TextDecoder = int32_t (*)(const char* text, WipingBuffer* out);

int32_t DecodeHex(const char* text, WipingBuffer* out) { return HexDecode(text, out, false); }

int32_t DecodeBase64(const char* text, WipingBuffer* out) {
  return Base64DecodeAlloc(text, static_cast<int>(std::strlen(text)), out);
}

int32_t VerifySignature(TextDecoder decode, const char* message_text, const char* signature_text,
                        const char* first_key_text, const char* second_key_text, int type) {
  if (message_text == nullptr || signature_text == nullptr || first_key_text == nullptr ||
      second_key_text == nullptr)
    return result::kInvalidArgument;
  WipingBuffer message, signature, first_key, second_key;
  for (auto [text, out] : {std::pair{message_text, &message}, {signature_text, &signature},
                           {first_key_text, &first_key}, {second_key_text, &second_key}}) {
    // The first input that fails to decode ends the call with its code, so a malformed second key
    // is an error even when the first key would have verified.
    if (const int32_t code = decode(text, out); code != result::kOk) return code;
  }
  // For type 1 both decoded lengths must be exactly 64; a 63-byte signature is refused before
  // either key is tried.
  if (type == 1 && (message.length() != kSm2Size || signature.length() != kSm2Size))
    return result::kInvalidArgument;
  const auto verify_under = [&](const WipingBuffer& key) {
    return VerifyUnderPublicKey(message.data(), message.length(), key, type == 1, NID_sha1, signature);
  };
  if (verify_under(first_key) == result::kOk) return result::kOk;
  // Any failure under the first key leads here, and the caller then sees only the second key's
  // result.
  return verify_under(second_key);
}

}  // namespace

int32_t CProtectedPasswordBuffer::VerifySignatureHex(const char* message, const char* signature,
                                                     const char* first_key, const char* second_key,
                                                     int type) {
  return VerifySignature(DecodeHex, message, signature, first_key, second_key, type);
}

int32_t CProtectedPasswordBuffer::VerifySignatureBase64(const char* message, const char* signature,
                                                        const char* first_key, const char* second_key,
                                                        int type) {
  return VerifySignature(DecodeBase64, message, signature, first_key, second_key, type);
}

}  // namespace vorn
