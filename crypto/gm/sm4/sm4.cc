#include "gm/sm4.h"

#include <openssl/crypto.h>

#include "sm4/sm4_rounds.h"

namespace gm {
namespace {

using internal::CryptBlocks;
using internal::load_be32;

constexpr uint32_t kFK[4] = {0xA3B1BAC6, 0x56AA3350, 0x677D9197, 0xB27022DC};

// Byte j (most significant first) of CK_i is (4i + j) * 7 mod 256.
constexpr std::array<uint32_t, 32> MakeCK() {
  std::array<uint32_t, 32> ck{};
  for (uint32_t i = 0; i < 32; ++i)
    for (uint32_t j = 0; j < 4; ++j)
      ck[i] |= (((4 * i + j) * 7) & 0xFF) << (24 - 8 * j);
  return ck;
}
constexpr std::array<uint32_t, 32> kCK = MakeCK();

constexpr size_t kParallelBlocks = 4;

}  // namespace

namespace internal {

// The chaining value stays in locals: stores to `out` could alias `iv`.
void CbcEncrypt(const uint32_t rk[32], uint32_t iv[4], const unsigned char *in,
                unsigned char *out, size_t blocks) {
  uint32_t x[1][4] = {{iv[0], iv[1], iv[2], iv[3]}};
  for (; blocks > 0; --blocks, in += SM4_BLOCK_SIZE, out += SM4_BLOCK_SIZE) {
    for (int i = 0; i < 4; ++i) x[0][i] ^= load_be32(in + 4 * i);
    CryptBlocks<1>(rk, x);
    StoreBlock(out, x[0]);
  }
  for (int i = 0; i < 4; ++i) iv[i] = x[0][i];
}

// Decryption has no chain between the block cipher calls, so it runs
// several blocks side by side; each cipher text is kept until the next
// block has used it, which also makes in-place operation safe.
void CbcDecrypt(const uint32_t rk[32], uint32_t iv[4], const unsigned char *in,
                unsigned char *out, size_t blocks) {
  uint32_t c[kParallelBlocks][4], x[kParallelBlocks][4];
  for (; blocks >= kParallelBlocks; blocks -= kParallelBlocks) {
    for (size_t n = 0; n < kParallelBlocks; ++n) {
      LoadBlock(in + n * SM4_BLOCK_SIZE, c[n]);
      for (int i = 0; i < 4; ++i) x[n][i] = c[n][i];
    }
    CryptBlocks<kParallelBlocks>(rk, x);
    for (size_t n = 0; n < kParallelBlocks; ++n) {
      const uint32_t *previous = n == 0 ? iv : c[n - 1];
      for (int i = 0; i < 4; ++i) x[n][i] ^= previous[i];
      StoreBlock(out + n * SM4_BLOCK_SIZE, x[n]);
    }
    for (int i = 0; i < 4; ++i) iv[i] = c[kParallelBlocks - 1][i];
    in += kParallelBlocks * SM4_BLOCK_SIZE;
    out += kParallelBlocks * SM4_BLOCK_SIZE;
  }
  for (; blocks > 0; --blocks, in += SM4_BLOCK_SIZE, out += SM4_BLOCK_SIZE) {
    LoadBlock(in, c[0]);
    for (int i = 0; i < 4; ++i) x[0][i] = c[0][i];
    CryptBlocks<1>(rk, x);
    for (int i = 0; i < 4; ++i) x[0][i] ^= iv[i];
    StoreBlock(out, x[0]);
    for (int i = 0; i < 4; ++i) iv[i] = c[0][i];
  }
  OPENSSL_cleanse(x, sizeof(x));
}

}  // namespace internal

int sm4_tau(uint32_t a, uint32_t *out) {
  *out = internal::Tau(a);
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
  *out = internal::L(internal::Tau(x));
  return 1;
}

int sm4_T_key(uint32_t x, uint32_t *out) {
  *out = internal::LKey(internal::Tau(x));
  return 1;
}

int sm4_round(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t rk,
              uint32_t *out) {
  *out = x0 ^ internal::L(internal::Tau(x1 ^ x2 ^ x3 ^ rk));
  return 1;
}

int sm4_key_schedule(const uint32_t MK[4], uint32_t rk[32]) {
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = MK[i] ^ kFK[i];
  for (int i = 0; i < 32; ++i) {
    rk[i] = k[i % 4] ^= internal::LKey(internal::Tau(
                k[(i + 1) % 4] ^ k[(i + 2) % 4] ^ k[(i + 3) % 4] ^ kCK[i]));
  }
  OPENSSL_cleanse(k, sizeof(k));
  return 1;
}

int sm4_reverse_round_keys(uint32_t rk[32]) {
  for (int i = 0; i < 16; ++i) std::swap(rk[i], rk[31 - i]);
  return 1;
}

int sm4_crypt_words(const uint32_t in[4], const uint32_t rk[32],
                    uint32_t out[4]) {
  uint32_t x[1][4] = {{in[0], in[1], in[2], in[3]}};
  CryptBlocks<1>(rk, x);
  for (int i = 0; i < 4; ++i) out[i] = x[0][i];
  return 1;
}

int sm4_cbc_block_words(const uint32_t in[4], const uint32_t rk[32],
                        uint32_t iv[4], uint32_t out[4], int enc) {
  unsigned char block[SM4_BLOCK_SIZE];
  internal::StoreBlock(block, in);
  internal::Cbc(rk, iv, block, block, 1, enc);
  internal::LoadBlock(block, out);
  OPENSSL_cleanse(block, sizeof(block));
  return 1;
}

int sm4_cbc_block(const unsigned char in[16], const uint32_t rk[32],
                  unsigned char iv[16], unsigned char out[16], int enc) {
  uint32_t chain[4];
  internal::LoadBlock(iv, chain);
  internal::Cbc(rk, chain, in, out, 1, enc);
  internal::StoreBlock(iv, chain);
  return 1;
}

}  // namespace gm
