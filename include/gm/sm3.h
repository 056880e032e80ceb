#ifndef VORN_GM_SM3_H
#define VORN_GM_SM3_H

#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

// SM3 (GB/T 32905-2016): a 256-bit digest over 64-byte blocks. The names
// follow the cryptographic library's style; they live in namespace `gm` so
// that none of them collides with a symbol of the installed libcrypto.
namespace gm {

constexpr size_t SM3_DIGEST_LENGTH = 32;
constexpr size_t SM3_CBLOCK = 64;

struct SM3_CTX {
  uint32_t h[8];       // chaining value A..H, host order
  uint64_t nblocks;    // 64-byte blocks compressed so far
  unsigned char block[SM3_CBLOCK];  // pending input
  int num;             // pending bytes in `block`, 0..63 between calls
};

// rotl32 returns `x` rotated left by `n` modulo 32; `n` = 0 is well defined.
constexpr uint32_t rotl32(uint32_t x, int n) {
  return (x << (n & 31)) | (x >> (-n & 31));
}

// SM3_Init sets `c` to the SM3 initial value with nothing absorbed. It
// returns one, or zero if `c` is null.
int SM3_Init(SM3_CTX *c);

// SM3_Update absorbs `len` bytes from `data` (any length, zero included)
// into `c`. It returns one, or zero if `c` is null.
int SM3_Update(SM3_CTX *c, const void *data, size_t len);

// SM3_Final pads the message in `c`, writes the 32-byte digest to `md` and
// zeroes the pending block. The context is not reset: call `SM3_Init`
// before hashing another message. It returns one, or zero (writing nothing)
// if `c` is null.
int SM3_Final(unsigned char *md, SM3_CTX *c);

// sm3_compress runs the SM3 compression function on the 64 bytes at `data`,
// updating `c->h` only; `c->nblocks` and `c->num` are left to the caller.
void sm3_compress(SM3_CTX *c, const unsigned char *data);

// SM3_digest writes the SM3 digest of `len` bytes at `data` to the 32 bytes
// at `md`, which must not be null, and returns `md`. Its context is wiped
// before it returns.
unsigned char *SM3_digest(const unsigned char *data, size_t len,
                          unsigned char *md);

// EVP_sm3 returns the SM3 digest object for the library's EVP_Digest*
// functions. It is built once, with the registry's "sm3" NID as its type,
// and stays valid for the life of the process. It returns null only if the
// object could not be built (out of memory or a failed registry).
const EVP_MD *EVP_sm3(void);

}  // namespace gm

#endif  // VORN_GM_SM3_H
