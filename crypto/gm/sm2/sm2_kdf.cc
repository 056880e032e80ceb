/*
 * Stretches a secret z into klen bits of key by hashing z followed by a 32-bit big-endian counter
 * that starts at 1, and joining the digests.
 */
#include <cstdint>
#include <cstring>

#include "gm/sm2.h"
#include "gm/sm3.h"
#include "ossl_ptr.h"

namespace gm {

int SM2_KDF(const unsigned char* z, size_t zlen, unsigned int klen,
            unsigned char* out) {
  if (klen == 0 || out == nullptr || (z == nullptr && zlen > 0)) return 0;
  // Every block hashes z first, so z is absorbed once and its state copied.
  SM3_CTX prefix;
  if (!SM3_Init(&prefix) || !SM3_Update(&prefix, z, zlen)) {
    OPENSSL_cleanse(&prefix, sizeof(prefix));
    return 0;
  }
  // klen counts bits, while out receives whole bytes. For klen = 320, out_len is 40: counter 1
  // supplies 32 bytes and counter 2 the last 8. As klen has 32 bits, there are at most 2^24 blocks
  // and the counter cannot wrap.
  const size_t out_len = klen / 8;
  int ok = 1;
  sm2::SecretBytes<32> block;
  uint32_t counter = 1;
  for (size_t done = 0; ok && done < out_len; done += 32, ++counter) {
    const unsigned char ct[4] = {static_cast<unsigned char>(counter >> 24),
                                 static_cast<unsigned char>(counter >> 16),
                                 static_cast<unsigned char>(counter >> 8),
                                 static_cast<unsigned char>(counter)};
    SM3_CTX sm3 = prefix;
    ok = SM3_Update(&sm3, ct, sizeof(ct)) && SM3_Final(block.data(), &sm3);
    // The hash state has absorbed z, so each copy is wiped as well as the prefix.
    OPENSSL_cleanse(&sm3, sizeof(sm3));
    const size_t take = out_len - done < 32 ? out_len - done : 32;
    if (ok) std::memcpy(out + done, block.data(), take);
  }
  OPENSSL_cleanse(&prefix, sizeof(prefix));
  // A failure in a later block would otherwise leave the earlier key bytes in out.
  if (!ok) OPENSSL_cleanse(out, out_len);
  return ok;
}

}  // namespace gm
