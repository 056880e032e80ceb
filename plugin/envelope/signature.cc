/*
 * Checks a signature over a message under an SM2 or RSA public key. VerifyHexSignature decodes its
 * three texts, then leaves the choice of algorithm to VerifyUnderPublicKey, which works on raw
 * bytes. The decoded message waits in a local buffer and reaches out only after the check has
 * succeeded, so the caller gets no bytes from a message that failed it.
 */
#include "envelope/signature.h"

#include <cstring>
#include <utility>

#include "encoding/hex.h"
#include "envelope/rsa.h"
#include "envelope/sm2_verify.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr int kSm2PointSize = 64;

}  // namespace

int32_t VerifyUnderPublicKey(const unsigned char* message, int n, const WipingBuffer& key, bool sm2,
                             int digest_nid, const WipingBuffer& signature) {
  if (sm2) {
    if (key.length() != kSm2PointSize) return result::kInvalidArgument;
    return Sm2VerifyMessage(message, n, key.data(), key.data() + kSm2PointSize / 2, signature.data(),
                            signature.length(), true);
  }
  return RsaVerifyDigest(message, n, key.data(), key.length(), digest_nid, signature.data(),
                         signature.length());
}

int32_t VerifyHexSignature(const char* message, const char* signature, const char* key, int type,
                           int digest_nid, WipingBuffer* out) {
  if (message == nullptr || signature == nullptr || key == nullptr || out == nullptr)
    return result::kInvalidArgument;
  WipingBuffer decoded_message, decoded_signature, decoded_key;
  for (auto [text, decoded] : {std::pair{message, &decoded_message}, {signature, &decoded_signature},
                               {key, &decoded_key}}) {
    // The message is decoded here too, so malformed hexadecimal is refused before any signature
    // work.
    if (const int32_t code = HexDecode(text, decoded, false); code != result::kOk) return code;
  }
  if (type != 0 && type != 1) return result::kInvalidArgument;
  // The signed data is the text as received: "0a" and "0A" decode to the same byte but need
  // different signatures.
  const int32_t code =
      VerifyUnderPublicKey(reinterpret_cast<const unsigned char*>(message),
                           static_cast<int>(std::strlen(message)), decoded_key, type == 1, digest_nid,
                           decoded_signature);
  if (code != result::kOk) return code;
  *out = std::move(decoded_message);
  return result::kOk;
}

}  // namespace vorn
