/*
 * Picks one of the embedded Base64 key texts by cipher type and name and decodes it into the
 * caller's buffer.
 */
#include "envelope/builtin_key.h"

#include <cstring>

#include "encoding/base64.h"
#include "keys/builtin_keys.h"
#include "result_codes.h"

namespace vorn {

int32_t DecodeBuiltinPublicKey(int32_t cipher_type, const char* key_name, WipingBuffer* out) {
  if (out == nullptr) return result::kInvalidArgument;
  // RSA is the default: a cipher type other than 1 keeps these values, and key_name is then
  // neither read nor required.
  const char* text = kRsaPublicKey;
  int length = kRsaPublicKeyTextLength;
  if (cipher_type == 1) {
    if (key_name == nullptr) return result::kInvalidArgument;
    if (std::strcmp(key_name, "test") == 0) {
      text = kSm2TestPublicKey;
    } else if (std::strcmp(key_name, "product") == 0) {
      text = kSm2ProductPublicKey;
    } else {
      return result::kInvalidArgument;
    }
    length = kSm2PublicKeyTextLength;
  }
  const int32_t code = Base64DecodeAlloc(text, length, out);
  return code > 0 ? result::kOk : code;
}

}  // namespace vorn
