#include "envelope/random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "result_codes.h"

namespace vorn {

int32_t GenerateRandom(unsigned char* buffer, unsigned n, bool zero_allowed) {
  if (buffer == nullptr || static_cast<int>(n) <= 0) return kInvalidArgument;
  if (RAND_status() != 1) return kFailure;
  const auto fail = [&] {
    OPENSSL_cleanse(buffer, n);
    return kInvalidArgument;
  };
  if (RAND_bytes(buffer, static_cast<int>(n)) != 1) return fail();
  if (zero_allowed) return kOk;
  for (unsigned i = 0; i < n; ++i) {
    while (buffer[i] == 0) {
      if (RAND_bytes(&buffer[i], 1) != 1) return fail();
    }
  }
  return kOk;
}

}  // namespace vorn
