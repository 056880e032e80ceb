// The portable implementation: the S-box as its 256-byte table, and L with
// rotations, on 32-bit words.
#include <openssl/crypto.h>

#include "sm4/sm4_implementation.h"
#include "sm4/sm4_transforms.h"

namespace gm::internal {
namespace {

constexpr size_t kBlockSize = 16;
constexpr size_t kParallelBlocks = 4;

// The 32 rounds and the reverse transformation on `N` independent blocks;
// interleaving them hides the lookups' latency.
template <size_t N>
void CryptBlocks(const uint32_t rk[32], uint32_t x[N][4]) {
  for (int i = 0; i < 32; i += 4) {
    for (int r = 0; r < 4; ++r) {
      for (size_t n = 0; n < N; ++n) {
        uint32_t *w = x[n];
        w[r] ^= L(Tau(w[(r + 1) % 4] ^ w[(r + 2) % 4] ^ w[(r + 3) % 4] ^
                      rk[i + r]));
      }
    }
  }
  for (size_t n = 0; n < N; ++n) {
    const uint32_t w0 = x[n][0], w1 = x[n][1];
    x[n][0] = x[n][3];
    x[n][1] = x[n][2];
    x[n][2] = w1;
    x[n][3] = w0;
  }
}

void CbcEncrypt(const uint32_t rk[32], unsigned char iv[16],
                const unsigned char *in, unsigned char *out, size_t blocks) {
  uint32_t x[1][4];
  LoadBlock(iv, x[0]);
  for (; blocks > 0; --blocks, in += kBlockSize, out += kBlockSize) {
    for (int i = 0; i < 4; ++i) x[0][i] ^= load_be32(in + 4 * i);
    CryptBlocks<1>(rk, x);
    StoreBlock(out, x[0]);
  }
  StoreBlock(iv, x[0]);
}

// Each cipher text block is kept until the next block has used it, which
// also makes in-place operation safe.
void CbcDecrypt(const uint32_t rk[32], unsigned char iv[16],
                const unsigned char *in, unsigned char *out, size_t blocks) {
  uint32_t chain[4], c[kParallelBlocks][4], x[kParallelBlocks][4];
  LoadBlock(iv, chain);
  while (blocks > 0) {
    const size_t n = blocks >= kParallelBlocks ? kParallelBlocks : 1;
    for (size_t b = 0; b < n; ++b) {
      LoadBlock(in + b * kBlockSize, c[b]);
      for (int i = 0; i < 4; ++i) x[b][i] = c[b][i];
    }
    if (n == kParallelBlocks)
      CryptBlocks<kParallelBlocks>(rk, x);
    else
      CryptBlocks<1>(rk, x);
    for (size_t b = 0; b < n; ++b) {
      const uint32_t *previous = b == 0 ? chain : c[b - 1];
      for (int i = 0; i < 4; ++i) x[b][i] ^= previous[i];
      StoreBlock(out + b * kBlockSize, x[b]);
    }
    for (int i = 0; i < 4; ++i) chain[i] = c[n - 1][i];
    in += n * kBlockSize;
    out += n * kBlockSize;
    blocks -= n;
  }
  StoreBlock(iv, chain);
  OPENSSL_cleanse(x, sizeof(x));
}

uint32_t PortableTau(uint32_t a) { return Tau(a); }

void KeySchedule(const uint32_t mk[4], uint32_t rk[32]) {
  Sm4KeyScheduleWith(PortableTau, mk, rk);
}

bool Always() { return true; }

}  // namespace

const Sm4Implementation kSm4Portable = {
    "portable", Always, PortableTau, KeySchedule, CbcEncrypt, CbcDecrypt,
};

}  // namespace gm::internal
