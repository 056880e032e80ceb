#ifndef VORN_GM_ZUC_H
#define VORN_GM_ZUC_H

#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

// ZUC-128 (GM/T 0001-2012, the stream cipher under 128-EEA3 and 128-EIA3):
// a 128-bit key and a 128-bit IV give a stream of 32-bit key-stream words.
// The state is sixteen 31-bit LFSR cells plus the six words below; the word
// functions take it as a pointer to a pointer to the cells and one pointer
// per word, so that they run on the cipher object's context data or on a
// state kept anywhere else. Nothing here allocates or touches the library's
// error queue.
namespace gm {

constexpr size_t ZUC_KEY_LENGTH = 16;
constexpr size_t ZUC_IV_LENGTH = 16;

// The cipher-context data of the ZUC object.
struct ZUC_CTX {
  uint32_t s[16];              // LFSR cells s0..s15, s0 the oldest
  uint32_t R1, R2;             // the memory cells of F
  uint32_t X0, X1, X2, X3;     // the words of the last bit reorganisation
  uint32_t keystream;          // the unused bytes of the last word, low end
  uint32_t keystream_unused;   // how many bytes of `keystream` are unused
  uint32_t keyed;              // one once a key and an IV were loaded
};

// EVP_zuc returns the ZUC cipher object for the library's EVP_Encrypt*/
// EVP_Decrypt* functions: a stream cipher (block size 1, no padding) whose
// encryption and decryption are the same operation. The IV is handed to it
// only together with the key. It is built once, with the registry's "zuc"
// NID, and stays valid for the life of the process; it returns null only if
// it could not be built. Successive updates continue one key stream, however
// the input is split.
const EVP_CIPHER *EVP_zuc(void);

// zuc_init_key is the object's key slot: it loads the 16-byte `key` and the
// 16-byte `iv` into the context data, restarting the key stream, and returns
// one. It returns zero, leaving the context unable to encrypt, when the
// context has no cipher data, when `key` or `iv` is null, or when the
// context's key length was set to anything but 16. `enc` is not read.
int zuc_init_key(EVP_CIPHER_CTX *ctx, const unsigned char *key,
                 const unsigned char *iv, int enc);

// zuc_do_cipher is the object's cipher slot: it XORs the `len` bytes at `in`
// with the next `len` key-stream bytes (each word most significant byte
// first) into `out`, which may equal `in`. The bytes of a word that a call
// leaves unused open the next call. It returns one (also for `len` = 0), or
// zero when the context has no cipher data or no key was loaded.
int zuc_do_cipher(EVP_CIPHER_CTX *ctx, unsigned char *out,
                  const unsigned char *in, size_t len);

// zuc_init loads the 16-byte `key` and `iv` into the cells `*s` and the
// words, runs the 32 initialisation steps and the first F of the working
// stage, and returns that F output, which callers discard.
uint32_t zuc_init(const unsigned char key[16], const unsigned char iv[16],
                  uint32_t **s, uint32_t *R1, uint32_t *R2, uint32_t *X0,
                  uint32_t *X1, uint32_t *X2, uint32_t *X3);

// zuc_next_word clocks the state once in working mode and returns the next
// key-stream word.
uint32_t zuc_next_word(uint32_t **s, uint32_t *R1, uint32_t *R2, uint32_t *X0,
                       uint32_t *X1, uint32_t *X2, uint32_t *X3);

// zuc_generate_keystream writes the next `count` key-stream words to
// (*`out`)[0 .. `count` - 1], which must not overlap the state.
void zuc_generate_keystream(uint32_t **s, uint32_t *R1, uint32_t *R2,
                            uint32_t *X0, uint32_t *X1, uint32_t *X2,
                            uint32_t *X3, uint32_t **out, unsigned count);

// zuc_F is the nonlinear function: it returns (`X0` ^ R1) + R2 mod 2^32 and
// moves `R1` and `R2` on, using `X1` and `X2`.
uint32_t zuc_F(uint32_t X0, uint32_t X1, uint32_t X2, uint32_t *R1,
               uint32_t *R2);

// zuc_eea3_iv writes to *`iv` (16 bytes) the 128-EEA3 IV of `count`, the
// 5-bit `bearer` and the 1-bit `direction`: COUNT big-endian, then
// BEARER << 3 | DIRECTION << 2, three zero bytes, and those 8 bytes again.
// Only the low 5 bits of `bearer` and the low bit of `direction` are used.
void zuc_eea3_iv(uint32_t count, unsigned bearer, unsigned direction,
                 unsigned char **iv);

}  // namespace gm

#endif  // VORN_GM_ZUC_H
