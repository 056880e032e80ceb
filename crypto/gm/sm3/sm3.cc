/*
 * Hashes a message in pieces with SM3: SM3_Init sets the chaining value, SM3_Update compresses
 * whole blocks as they come and holds the remainder in block, and SM3_Final pads and writes the
 * digest big-endian. The three must run in that order on one context. Between calls num is 0 to
 * 63, the bytes held in block, and nblocks counts the message blocks already compressed.
 */
#include "gm/sm3.h"

#include <cstring>

#include <openssl/crypto.h>

#include "byte_order.h"
#include "sm3/sm3_implementation.h"

namespace gm {
namespace {

using internal::store_be32;

constexpr uint32_t kInitialValue[8] = {0x7380166F, 0x4914B2B9, 0x172442D7,
                                       0xDA8A0600, 0xA96F30BC, 0x163138AA,
                                       0xE38DEE4D, 0xB0FB0E4E};

// Whole blocks through the implementation chosen for this CPU.
void CompressBlocks(uint32_t state[8], const unsigned char *data,
                    size_t blocks) {
  if (blocks > 0) internal::Sm3Active().compress(state, data, blocks);
}

}  // namespace

int SM3_Init(SM3_CTX *c) {
  if (c == nullptr) return 0;
  std::memcpy(c->h, kInitialValue, sizeof(c->h));
  c->nblocks = 0;
  c->num = 0;
  return 1;
}

void sm3_compress(SM3_CTX *c, const unsigned char *data) {
  CompressBlocks(c->h, data, 1);
}

int SM3_Update(SM3_CTX *c, const void *data, size_t len) {
  if (c == nullptr) return 0;
  if (len == 0) return 1;
  const auto *in = static_cast<const unsigned char *>(data);
  // A partly filled block is topped up first. With num 10 and len 100, left is 54: that block is
  // compressed and the other 46 bytes are stored, making num 46.
  if (c->num > 0) {
    const size_t left = SM3_CBLOCK - static_cast<size_t>(c->num);
    if (len < left) {
      std::memcpy(c->block + c->num, in, len);
      c->num += static_cast<int>(len);
      return 1;
    }
    std::memcpy(c->block + c->num, in, left);
    CompressBlocks(c->h, c->block, 1);
    ++c->nblocks;
    in += left;
    len -= left;
  }
  const size_t blocks = len / SM3_CBLOCK;
  CompressBlocks(c->h, in, blocks);
  c->nblocks += blocks;
  in += blocks * SM3_CBLOCK;
  len -= blocks * SM3_CBLOCK;
  std::memcpy(c->block, in, len);
  c->num = static_cast<int>(len);
  return 1;
}

int SM3_Final(unsigned char *md, SM3_CTX *c) {
  if (c == nullptr) return 0;
  const size_t num = static_cast<size_t>(c->num);
  c->block[num] = 0x80;
  // The 0x80 byte and the 8-byte length must both fit. With num 55 the length follows at once;
  // with 56 the zeros run to the end of the block and the length goes in a second one. The extra
  // block stays out of nblocks, which must count message bytes only.
  if (num <= 55) {
    std::memset(c->block + num + 1, 0, 55 - num);
  } else {
    std::memset(c->block + num + 1, 0, 63 - num);
    CompressBlocks(c->h, c->block, 1);
    std::memset(c->block, 0, 56);
  }
  // A 64-bit bit count: messages up to 2^61 bytes hash correctly.
  const uint64_t bits = (c->nblocks << 9) + (static_cast<uint64_t>(num) << 3);
  store_be32(c->block + 56, static_cast<uint32_t>(bits >> 32));
  store_be32(c->block + 60, static_cast<uint32_t>(bits));
  CompressBlocks(c->h, c->block, 1);
  for (int i = 0; i < 8; ++i) store_be32(md + 4 * i, c->h[i]);
  OPENSSL_cleanse(c->block, sizeof(c->block));
  return 1;
}

unsigned char *SM3_digest(const unsigned char *data, size_t len,
                          unsigned char *md) {
  SM3_CTX c;
  SM3_Init(&c);
  SM3_Update(&c, data, len);
  SM3_Final(md, &c);
  OPENSSL_cleanse(&c, sizeof(c));
  return md;
}

}  // namespace gm
