#ifndef VORN_GM_SM3REF_H
#define VORN_GM_SM3REF_H

#include <cstddef>
#include <cstdint>

// A second, self-contained SM3 engine written step by step after the
// standard's text. It counts bytes in 32 bits, so one call and one message
// must each stay below 2^32 - 64 bytes, and it takes its temporaries from
// the library's allocator. Use gm/sm3.h for anything fast.
namespace gm {

struct sm3ref_ctx {
  unsigned char buf[64];  // pending input
  uint32_t buflen;        // pending bytes, 0..64
  uint32_t V[8];          // chaining value
  uint32_t total;         // bytes of all processed blocks
};

// sm3ref_init clears `c` and loads the initial value. It returns one, or
// zero if `c` is null.
int sm3ref_init(sm3ref_ctx *c);

// sm3ref_update absorbs `*len` bytes from `data`. Null `data` is a no-op
// returning one. It returns zero if `c` or `len` is null or a block fails.
int sm3ref_update(sm3ref_ctx *c, const unsigned char *data, const size_t *len);

// sm3ref_final absorbs a last chunk (as `sm3ref_update`), pads, and writes
// the chaining value to `out` as eight host-order words; their big-endian
// bytes are the digest (see `sm3ref_words_to_bytes`). It returns one, or
// zero (writing nothing to `out`) on any failure.
int sm3ref_final(sm3ref_ctx *c, const unsigned char *data, const size_t *len,
                 uint32_t out[8]);

// sm3ref_words_to_bytes writes the eight `words` big-endian to the 32 bytes
// at `out`. It returns one, or zero if either pointer is null.
int sm3ref_words_to_bytes(const uint32_t words[8], unsigned char out[32]);

// sm3ref_T returns the step constant T_j before rotation, or zero for
// `j` >= 64.
uint32_t sm3ref_T(int j);

// sm3ref_FF writes the boolean function FF_j of `x`, `y`, `z` to `out` and
// returns one, or returns zero for `j` >= 64.
int sm3ref_FF(uint32_t x, uint32_t y, uint32_t z, int j, uint32_t *out);

// sm3ref_GG writes the boolean function GG_j of `x`, `y`, `z` to `out` and
// returns one, or returns zero for `j` >= 64.
int sm3ref_GG(uint32_t x, uint32_t y, uint32_t z, int j, uint32_t *out);

// sm3ref_P0 returns the permutation P0 of `x`.
uint32_t sm3ref_P0(uint32_t x);

// sm3ref_P1 returns the permutation P1 of `x`.
uint32_t sm3ref_P1(uint32_t x);

// sm3ref_expand expands the 16 block words `b` into `w` (68 words) and
// `w1` (64 words). It returns one.
int sm3ref_expand(const uint32_t b[16], uint32_t w[68], uint32_t w1[64]);

// sm3ref_CF runs the 64 compression steps on `v` with the expanded words
// and writes the new chaining value to `out`. It returns one.
int sm3ref_CF(const uint32_t v[8], const uint32_t w[68], const uint32_t w1[64],
              uint32_t out[8]);

// sm3ref_bytes_to_words reads `n` bytes at `data` as (n + 3) / 4 big-endian
// words, a missing tail of the last word counting as zero bytes, into a new
// buffer from `OPENSSL_malloc` stored in `*words` (count in `*count`). The
// caller frees it. It returns one, or zero if the allocation fails.
int sm3ref_bytes_to_words(const unsigned char *data, size_t n,
                          uint32_t **words, size_t *count);

// sm3ref_pad builds the padded final block(s) for `p` pending bytes at
// `pending` and a message of `t` bytes: a new zeroed buffer from
// `OPENSSL_malloc` of 64 bytes (`p` <= 55) or 128 bytes (56 <= `p` <= 64)
// holding the pending bytes, 0x80 and the 64-bit bit length. It stores the
// buffer and its length in `*buffer` and `*buffer_len` and returns one, or
// returns zero for `p` > 64 or a failed allocation.
int sm3ref_pad(const unsigned char *pending, size_t p, uint32_t t,
               unsigned char **buffer, size_t *buffer_len);

// sm3ref_process_block compresses the block at `block` into `c->V` and adds
// its length to `c->total`. `*len` must be 64. It returns one, or zero for a
// null block, a wrong length or a failed allocation.
int sm3ref_process_block(sm3ref_ctx *c, const unsigned char *block,
                         const size_t *len);

}  // namespace gm

#endif  // VORN_GM_SM3REF_H
