/*
 * Hashes the message between the two halves of x2y2, then wipes the hash state even on failure,
 * since it absorbed those coordinates.
 */
#include "sm2_cipher.h"

#include <openssl/crypto.h>

#include "gm/sm3.h"

namespace gm::sm2 {

int c3_digest(const unsigned char x2y2[64], const unsigned char* m, size_t mlen,
              unsigned char c3[32]) {
  SM3_CTX sm3;
  const int ok = SM3_Init(&sm3) && SM3_Update(&sm3, x2y2, 32) &&
                 SM3_Update(&sm3, m, mlen) && SM3_Update(&sm3, x2y2 + 32, 32) &&
                 SM3_Final(c3, &sm3);
  OPENSSL_cleanse(&sm3, sizeof(sm3));
  return ok;
}

}  // namespace gm::sm2
