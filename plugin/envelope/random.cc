/*
 * Fills a buffer with random bytes, optionally free of zeros.
 */
#include "envelope/random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "result_codes.h"

namespace vorn {

int32_t GenerateRandom(unsigned char* buffer, unsigned n, bool zero_allowed) {
  // The cast also refuses counts above INT_MAX, which RAND_bytes could not take as its int.
  if (buffer == nullptr || static_cast<int>(n) <= 0) return result::kInvalidArgument;
  if (RAND_status() != 1) return result::kNotReady;
  const auto fail = [&] {
    OPENSSL_cleanse(buffer, n);
    return result::kInvalidArgument;
  };
  if (RAND_bytes(buffer, static_cast<int>(n)) != 1) return fail();
  if (zero_allowed) return result::kOk;
  for (unsigned i = 0; i < n; ++i) {
    // Redrawing the single byte, rather than replacing zero by a fixed value, keeps 1 to 255
    // equally likely.
    while (buffer[i] == 0) {
      if (RAND_bytes(&buffer[i], 1) != 1) return fail();
    }
  }
  return result::kOk;
}

}  // namespace vorn
