/*
 * Computes SM3 step by step on plain words, with the functions of the algorithm callable on their
 * own. sm3ref_update feeds full blocks to sm3ref_process_block, which turns bytes into words,
 * expands them and runs sm3ref_CF; sm3ref_final pads what is left in buf and sends it the same
 * way. Between calls buf may hold a full 64 bytes, and total counts only the bytes already
 * compressed. A context must go through sm3ref_init first.
 */
#include "gm/sm3ref.h"

#include <cstring>

#include <openssl/crypto.h>

#include "byte_order.h"
#include "gm/sm3.h"

namespace gm {
namespace {

constexpr uint32_t kInitialValue[8] = {0x7380166F, 0x4914B2B9, 0x172442D7,
                                       0xDA8A0600, 0xA96F30BC, 0x163138AA,
                                       0xE38DEE4D, 0xB0FB0E4E};

template <typename T>
T *AllocateWords(size_t count) {
  return static_cast<T *>(OPENSSL_malloc(count * sizeof(T)));
}

}  // namespace

uint32_t sm3ref_T(int j) {
  if (j >= 64) return 0;
  return j <= 15 ? 0x79CC4519 : 0x7A879D8A;
}

// XOR of the three words up to step 15, their bitwise majority after. For j of 64 or more it
// returns 0 and leaves *out untouched.
int sm3ref_FF(uint32_t x, uint32_t y, uint32_t z, int j, uint32_t *out) {
  if (j >= 64) return 0;
  *out = j <= 15 ? x ^ y ^ z : (x & y) | (x & z) | (y & z);
  return 1;
}

// From step 16 on, each bit of x picks the bit of y when it is 1 and of z when it is 0.
int sm3ref_GG(uint32_t x, uint32_t y, uint32_t z, int j, uint32_t *out) {
  if (j >= 64) return 0;
  *out = j <= 15 ? x ^ y ^ z : (x & y) | (~x & z);
  return 1;
}

uint32_t sm3ref_P0(uint32_t x) { return x ^ rotl32(x, 9) ^ rotl32(x, 17); }

uint32_t sm3ref_P1(uint32_t x) { return x ^ rotl32(x, 15) ^ rotl32(x, 23); }

int sm3ref_expand(const uint32_t b[16], uint32_t w[68], uint32_t w1[64]) {
  for (int j = 0; j < 16; ++j) w[j] = b[j];
  // W[j] depends on words as near as W[j - 3], so the array must be filled in ascending order.
  for (int j = 16; j < 68; ++j) {
    w[j] = sm3ref_P1(w[j - 16] ^ w[j - 9] ^ rotl32(w[j - 3], 15)) ^
           rotl32(w[j - 13], 7) ^ w[j - 6];
  }
  // This is why w has 68 words and not 64: W'[63] needs W[67].
  for (int j = 0; j < 64; ++j) w1[j] = w[j] ^ w[j + 4];
  return 1;
}

int sm3ref_CF(const uint32_t v[8], const uint32_t w[68], const uint32_t w1[64],
              uint32_t out[8]) {
  uint32_t a = v[0], b = v[1], c = v[2], d = v[3];
  uint32_t e = v[4], f = v[5], g = v[6], h = v[7];
  for (int j = 0; j < 64; ++j) {
    const uint32_t ss1 = rotl32(rotl32(a, 12) + e + rotl32(sm3ref_T(j), j), 7);
    const uint32_t ss2 = ss1 ^ rotl32(a, 12);
    uint32_t ff = 0, gg = 0;
    sm3ref_FF(a, b, c, j, &ff);
    sm3ref_GG(e, f, g, j, &gg);
    const uint32_t tt1 = ff + d + ss2 + w1[j];
    const uint32_t tt2 = gg + h + ss1 + w[j];
    // The registers shift from the last one backwards, so that each old value is read before it is
    // overwritten; tt1 and tt2 already hold what they need of the old ones.
    d = c;
    c = rotl32(b, 9);
    b = a;
    a = tt1;
    h = g;
    g = rotl32(f, 19);
    f = e;
    e = sm3ref_P0(tt2);
  }
  const uint32_t result[8] = {a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) out[i] = result[i] ^ v[i];
  return 1;
}

int sm3ref_bytes_to_words(const unsigned char *data, size_t n,
                          uint32_t **words, size_t *count) {
  // Rounds up: 5 bytes give 2 words, the second holding the last byte in its top 8 bits. Empty
  // input still allocates one word, so that a null buffer can only mean failure. The caller frees
  // the result.
  const size_t word_count = (n + 3) / 4;
  uint32_t *buffer = AllocateWords<uint32_t>(word_count == 0 ? 1 : word_count);
  if (buffer == nullptr) return 0;
  for (size_t i = 0; i < n / 4; ++i) buffer[i] = internal::load_be32(data + 4 * i);
  if (n % 4 != 0) {
    // Never read past `data`: the missing bytes of the last word are zero.
    unsigned char tail[4] = {0, 0, 0, 0};
    std::memcpy(tail, data + n - n % 4, n % 4);
    buffer[n / 4] = internal::load_be32(tail);
  }
  *words = buffer;
  *count = word_count;
  return 1;
}

int sm3ref_pad(const unsigned char *pending, size_t p, uint32_t t,
               unsigned char **buffer, size_t *buffer_len) {
  if (p > 64) return 0;
  // The 0x80 byte and the 8 length bytes need 9 free bytes: p of 55 just fits in 64, while 56 to
  // 64 take a second block. The zeros between them come from OPENSSL_zalloc.
  const size_t length = p <= 55 ? 64 : 128;
  *buffer_len = length;
  auto *pad = static_cast<unsigned char *>(OPENSSL_zalloc(length));
  if (pad == nullptr) return 0;
  if (p > 0) std::memcpy(pad, pending, p);
  pad[p] = 0x80;
  const uint64_t bits = static_cast<uint64_t>(t) * 8;
  internal::store_be32(pad + length - 8, static_cast<uint32_t>(bits >> 32));
  internal::store_be32(pad + length - 4, static_cast<uint32_t>(bits));
  *buffer = pad;
  return 1;
}

int sm3ref_process_block(sm3ref_ctx *c, const unsigned char *block,
                         const size_t *len) {
  if (c == nullptr || block == nullptr || len == nullptr || *len != 64)
    return 0;
  uint32_t *w = AllocateWords<uint32_t>(68);
  uint32_t *w1 = AllocateWords<uint32_t>(64);
  uint32_t *v = AllocateWords<uint32_t>(8);
  uint32_t *b = nullptr;
  size_t count = 0;
  const bool ok = w != nullptr && w1 != nullptr && v != nullptr &&
                  sm3ref_bytes_to_words(block, 64, &b, &count);
  if (ok) {
    sm3ref_expand(b, w, w1);
    sm3ref_CF(c->V, w, w1, v);
    std::memcpy(c->V, v, sizeof(c->V));
    c->total += 64;
  }
  // Reached on failure too: OPENSSL_clear_free does nothing with a null pointer, so a failed
  // allocation needs no path of its own.
  OPENSSL_clear_free(w, 68 * sizeof(uint32_t));
  OPENSSL_clear_free(w1, 64 * sizeof(uint32_t));
  OPENSSL_clear_free(v, 8 * sizeof(uint32_t));
  OPENSSL_clear_free(b, 16 * sizeof(uint32_t));
  return ok ? 1 : 0;
}

int sm3ref_init(sm3ref_ctx *c) {
  if (c == nullptr) return 0;
  std::memset(c->buf, 0, sizeof(c->buf));
  c->buflen = 0;
  c->total = 0;
  std::memcpy(c->V, kInitialValue, sizeof(c->V));
  return 1;
}

int sm3ref_update(sm3ref_ctx *c, const unsigned char *data, const size_t *len) {
  if (data == nullptr) return 1;
  if (c == nullptr || len == nullptr || c->buflen > 64) return 0;
  size_t n = *len;
  // A block that is exactly full stays in buf until more data or sm3ref_final comes: 64 bytes
  // given right after sm3ref_init compress nothing yet.
  if (c->buflen + n <= 64) {
    std::memcpy(c->buf + c->buflen, data, n);
    c->buflen += static_cast<uint32_t>(n);
    return 1;
  }
  const size_t block_len = 64;
  const size_t fill = 64 - c->buflen;
  std::memcpy(c->buf + c->buflen, data, fill);
  if (!sm3ref_process_block(c, c->buf, &block_len)) return 0;
  data += fill;
  n -= fill;
  for (; n >= 64; data += 64, n -= 64)
    if (!sm3ref_process_block(c, data, &block_len)) return 0;
  std::memcpy(c->buf, data, n);
  c->buflen = static_cast<uint32_t>(n);
  return 1;
}

int sm3ref_final(sm3ref_ctx *c, const unsigned char *data, const size_t *len,
                 uint32_t out[8]) {
  if (c == nullptr || out == nullptr || !sm3ref_update(c, data, len) ||
      c->buflen > 64)
    return 0;
  unsigned char *pad = nullptr;
  size_t pad_len = 0;
  // The message length is taken before the padded blocks run, since each of them adds 64 to total.
  if (!sm3ref_pad(c->buf, c->buflen, c->total + c->buflen, &pad, &pad_len))
    return 0;
  const size_t block_len = 64;
  bool ok = true;
  for (size_t offset = 0; ok && offset < pad_len; offset += 64)
    ok = sm3ref_process_block(c, pad + offset, &block_len) == 1;
  OPENSSL_clear_free(pad, pad_len);
  if (!ok) return 0;
  std::memcpy(out, c->V, sizeof(c->V));
  return 1;
}

int sm3ref_words_to_bytes(const uint32_t words[8], unsigned char out[32]) {
  if (words == nullptr || out == nullptr) return 0;
  for (int i = 0; i < 8; ++i) internal::store_be32(out + 4 * i, words[i]);
  return 1;
}

}  // namespace gm
