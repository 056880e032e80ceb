// The EC_KEY ex_data API is deprecated in 3.0 with the rest of EC_KEY, which
// remains the only way to reach a key's traditional encoding.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ec_key_version.h"

#include <cstdint>

namespace ext::containers {
namespace {

static_assert(sizeof(long) <= sizeof(intptr_t),
              "a version must fit an ex_data slot");

// The slot holds the version XOR 1, so that an empty slot reads as 1.
constexpr long kDefaultVersion = 1;

int version_index() {
  static const int index =
      EC_KEY_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

long ec_key_version(const EC_KEY* key) {
  const int index = version_index();
  if (index < 0) return kDefaultVersion;
  const auto slot = reinterpret_cast<intptr_t>(EC_KEY_get_ex_data(key, index));
  return static_cast<long>(slot) ^ kDefaultVersion;
}

int set_ec_key_version(EC_KEY* key, long version) {
  const int index = version_index();
  return index >= 0 &&
         EC_KEY_set_ex_data(key, index,
                            reinterpret_cast<void*>(static_cast<intptr_t>(
                                version ^ kDefaultVersion)));
}

}  // namespace ext::containers
