#ifndef VORN_GM_SM4_H
#define VORN_GM_SM4_H

#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

// SM4 (GB/T 32907-2016): a 128-bit block cipher with a 128-bit key, offered
// in CBC mode through an EVP cipher object. Blocks, keys and IVs are bytes;
// each 16 bytes are four big-endian words. Nothing here allocates or touches
// the library's error queue.
namespace gm {

constexpr size_t SM4_BLOCK_SIZE = 16;
constexpr size_t SM4_KEY_LENGTH = 16;

// The cipher-context data of the SM4-CBC object.
struct SM4_CTX {
  uint32_t MK[4];   // the key as four big-endian words
  uint32_t rk[32];  // round keys; reversed when set up for decryption
};

// EVP_sm4_cbc returns the SM4-CBC cipher object for the library's
// EVP_Encrypt*/EVP_Decrypt* functions (PKCS#7 padding on by default). It is
// built once, with the registry's "sm4-cbc" NID, and stays valid for the
// life of the process. It returns null only if it could not be built.
const EVP_CIPHER *EVP_sm4_cbc(void);

// sm4_init_key is the object's key slot: it loads the 16-byte `key` into the
// context data and schedules it for the direction the context was set up
// for. `iv` and `enc` are not read (the library keeps the IV and the
// direction). It returns one.
int sm4_init_key(EVP_CIPHER_CTX *ctx, const unsigned char *key,
                 const unsigned char *iv, int enc);

// sm4_cbc_do_cipher is the object's cipher slot: it runs CBC over the
// `len` / 16 whole blocks from `in` to `out` (which may be equal), chaining
// through the context's IV. A tail of `len` % 16 bytes is neither read nor
// written. It returns one.
int sm4_cbc_do_cipher(EVP_CIPHER_CTX *ctx, unsigned char *out,
                      const unsigned char *in, size_t len);

// sm4_cbc_block runs CBC on one 16-byte block: it encrypts (`enc` non-zero)
// or decrypts `in` into `out` with the 32 round keys `rk` and replaces the
// 16-byte `iv` with the next chaining value. `in` and `out` may be equal.
// It returns one.
int sm4_cbc_block(const unsigned char in[16], const uint32_t rk[32],
                  unsigned char iv[16], unsigned char out[16], int enc);

// sm4_cbc_block_words is `sm4_cbc_block` on words: `in`, `iv` and `out` are
// four host-order words each. It returns one.
int sm4_cbc_block_words(const uint32_t in[4], const uint32_t rk[32],
                        uint32_t iv[4], uint32_t out[4], int enc);

// sm4_crypt_words runs the 32 rounds and the reverse transformation on the
// block `in`, writing `out`; encryption or decryption depends only on the
// order of `rk`. It returns one.
int sm4_crypt_words(const uint32_t in[4], const uint32_t rk[32],
                    uint32_t out[4]);

// sm4_key_schedule derives the 32 encryption round keys `rk` from the key
// words `MK`. It returns one.
int sm4_key_schedule(const uint32_t MK[4], uint32_t rk[32]);

// sm4_reverse_round_keys reverses `rk` in place, turning encryption round
// keys into decryption ones and back. It returns one.
int sm4_reverse_round_keys(uint32_t rk[32]);

// The single steps of the cipher, each writing its word to `out` and
// returning one: `sm4_tau` applies the S-box to each byte of `a`; `sm4_L`
// and `sm4_L_key` are the linear transforms of the rounds and of the key
// schedule; `sm4_T` and `sm4_T_key` are each of those after `sm4_tau`;
// `sm4_round` is `x0` ^ T(`x1` ^ `x2` ^ `x3` ^ `rk`).
int sm4_tau(uint32_t a, uint32_t *out);
int sm4_L(uint32_t b, uint32_t *out);
int sm4_L_key(uint32_t b, uint32_t *out);
int sm4_T(uint32_t x, uint32_t *out);
int sm4_T_key(uint32_t x, uint32_t *out);
int sm4_round(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t rk,
              uint32_t *out);

}  // namespace gm

#endif  // VORN_GM_SM4_H
