// SM2_decrypt on arbitrary bytes taken as C1C2C3 cipher text under a fixed
// key on the recommended curve. Besides crashes, it traps when a refused
// input leaves anything in the output buffer.
#include <openssl/bn.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gm/sm2.h"
#include "gm/sm_objects.h"

namespace {

// The key the seed corpus was encrypted to (a test key, nothing else).
constexpr char kPrivateKey[] =
    "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8";

const BIGNUM* Key() {
  static BIGNUM* const key = [] {
    BIGNUM* bn = nullptr;
    BN_hex2bn(&bn, kPrivateKey);
    return bn;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(gm::SM2_MAX_MESSAGE_LENGTH)) return 0;
  const size_t out_len = size > gm::SM2_CIPHERTEXT_OVERHEAD
                             ? size - gm::SM2_CIPHERTEXT_OVERHEAD
                             : 1;
  std::vector<unsigned char> out(out_len, 0xA5);
  const int ok = gm::SM2_decrypt(gm::sm_nid(gm::SmObject::ChinaSM2256), data,
                                 static_cast<int>(size), Key(), out.data());
  if (!ok) {
    for (unsigned char byte : out)
      if (byte != 0xA5) __builtin_trap();
  }
  return 0;
}
