/*
 * Verifies an SM2 signature over a message. Sm2VerifyMessage has Sm3DigestWithZ hash the message
 * into e, then tests r and s against e and the public key. Z ties the digest to the signer's key
 * and identifier, so with_z must match the way the signature was made.
 */
#include "envelope/sm2_verify.h"

#include <cstddef>

#include "gm/sm2.h"
#include "gm/sm3.h"
#include "result_from_errno.h"

namespace vorn {

int32_t Sm3DigestWithZ(const unsigned char* message, int n, const unsigned char* x,
                       const unsigned char* y, unsigned char* out, bool with_z) {
  // The coordinates serve only to compute Z, so without it they may be null.
  if (message == nullptr || n < 0 || out == nullptr || (with_z && (x == nullptr || y == nullptr)))
    return result::kInvalidArgument;
  gm::SM3_CTX ctx;
  unsigned char z[gm::SM3_DIGEST_LENGTH];
  // The chain stops at the first failing step and fixes the order: Z has to be absorbed before the
  // message.
  const bool ok = gm::SM3_Init(&ctx) == 1 &&
                  (!with_z || (gm::SM2_compute_Z_default(x, y, z) == 1 &&
                               gm::SM3_Update(&ctx, z, sizeof(z)) == 1)) &&
                  gm::SM3_Update(&ctx, message, static_cast<size_t>(n)) == 1 &&
                  gm::SM3_Final(out, &ctx) == 1;
  return ok ? result::kOk : result::FromErrno();
}

int32_t Sm2VerifyMessage(const unsigned char* message, int n, const unsigned char* x,
                         const unsigned char* y, const unsigned char* signature,
                         int signature_length, bool with_z) {
  if (signature == nullptr || signature_length != 64 || x == nullptr || y == nullptr)
    return result::kInvalidArgument;
  unsigned char e[gm::SM3_DIGEST_LENGTH];
  if (const int32_t code = Sm3DigestWithZ(message, n, x, y, e, with_z); code != result::kOk)
    return result::FromErrorNumber(code);
  return gm::SM2_verify(signature, signature + 32, x, y, e) == 1 ? result::kOk : result::FromErrno();
}

}  // namespace vorn
