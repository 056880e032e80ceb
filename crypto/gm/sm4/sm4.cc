/*
 * Offers the SM4 round functions, key schedule and single-block operations, each returning 1. Byte
 * substitution, key schedule and block encryption go through the implementation Sm4Active returns,
 * while the linear transforms L and LKey are called directly. The block functions on words convert
 * to bytes, run the CBC code on one block in place, convert back and wipe their copies.
 */
#include "gm/sm4.h"

#include <openssl/crypto.h>

#include <utility>

#include "sm4/sm4_implementation.h"
#include "sm4/sm4_transforms.h"

namespace gm {

using internal::Sm4Active;

int sm4_tau(uint32_t a, uint32_t *out) {
  *out = Sm4Active().tau(a);
  return 1;
}

int sm4_L(uint32_t b, uint32_t *out) {
  *out = internal::L(b);
  return 1;
}

int sm4_L_key(uint32_t b, uint32_t *out) {
  *out = internal::LKey(b);
  return 1;
}

int sm4_T(uint32_t x, uint32_t *out) {
  *out = internal::L(Sm4Active().tau(x));
  return 1;
}

int sm4_T_key(uint32_t x, uint32_t *out) {
  *out = internal::LKey(Sm4Active().tau(x));
  return 1;
}

int sm4_round(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t rk,
              uint32_t *out) {
  *out = x0 ^ internal::L(Sm4Active().tau(x1 ^ x2 ^ x3 ^ rk));
  return 1;
}

int sm4_key_schedule(const uint32_t MK[4], uint32_t rk[32]) {
  Sm4Active().key_schedule(MK, rk);
  return 1;
}

// SM4 decrypts with the same rounds as it encrypts, taking the round keys in reverse, so with the
// reversed keys sm4_crypt_words decrypts. A second call restores the first order.
int sm4_reverse_round_keys(uint32_t rk[32]) {
  for (int i = 0; i < 16; ++i) std::swap(rk[i], rk[31 - i]);
  return 1;
}

// One block is CBC with a zero chaining value.
int sm4_crypt_words(const uint32_t in[4], const uint32_t rk[32],
                    uint32_t out[4]) {
  unsigned char block[SM4_BLOCK_SIZE], chain[SM4_BLOCK_SIZE] = {};
  internal::StoreBlock(block, in);
  Sm4Active().cbc_encrypt(rk, chain, block, block, 1);
  internal::LoadBlock(block, out);
  OPENSSL_cleanse(block, sizeof(block));
  OPENSSL_cleanse(chain, sizeof(chain));
  return 1;
}

int sm4_cbc_block_words(const uint32_t in[4], const uint32_t rk[32],
                        uint32_t iv[4], uint32_t out[4], int enc) {
  unsigned char block[SM4_BLOCK_SIZE], chain[SM4_BLOCK_SIZE];
  internal::StoreBlock(block, in);
  internal::StoreBlock(chain, iv);
  internal::Sm4Cbc(enc, rk, chain, block, block, 1);
  internal::LoadBlock(block, out);
  // Hands the chaining value back through iv, so that the caller can pass the same array on to the
  // next block.
  internal::LoadBlock(chain, iv);
  OPENSSL_cleanse(block, sizeof(block));
  OPENSSL_cleanse(chain, sizeof(chain));
  return 1;
}

int sm4_cbc_block(const unsigned char in[16], const uint32_t rk[32],
                  unsigned char iv[16], unsigned char out[16], int enc) {
  internal::Sm4Cbc(enc, rk, iv, in, out, 1);
  return 1;
}

}  // namespace gm
