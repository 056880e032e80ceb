// The method-object API is deprecated in 3.0 but remains its public way to
// give the EVP layer a cipher implemented outside a provider.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/crypto.h>

#include <algorithm>
#include <memory>

#include "byte_order.h"
#include "gm/sm_objects.h"
#include "gm/zuc.h"

namespace gm {
namespace {

// Key-stream words made per call of the generator: enough to amortise the
// call, few enough to stay in the stack's cache lines.
constexpr size_t kBatchWords = 64;

ZUC_CTX *ZucState(EVP_CIPHER_CTX *ctx) {
  return static_cast<ZUC_CTX *>(EVP_CIPHER_CTX_get_cipher_data(ctx));
}

// A method object (not a provider fetch) runs our slots whatever NID it
// carries. Mode bits 0 make it a stream cipher: the library neither pads
// nor keeps an IV, and passes each update to `zuc_do_cipher` whole. It needs
// no cleanup slot: the library wipes the context data (the state and the
// unused key-stream bytes) whenever it lets it go.
EVP_CIPHER *BuildZucCipher() {
  const int nid = sm_nid(SmObject::zuc);
  if (nid == NID_undef) return nullptr;
  EVP_CIPHER *cipher = EVP_CIPHER_meth_new(nid, 1, ZUC_KEY_LENGTH);
  if (cipher == nullptr) return nullptr;
  if (!EVP_CIPHER_meth_set_iv_length(cipher, ZUC_IV_LENGTH) ||
      !EVP_CIPHER_meth_set_flags(cipher, EVP_CIPH_VARIABLE_LENGTH) ||
      !EVP_CIPHER_meth_set_init(cipher, zuc_init_key) ||
      !EVP_CIPHER_meth_set_do_cipher(cipher, zuc_do_cipher) ||
      !EVP_CIPHER_meth_set_impl_ctx_size(cipher, sizeof(ZUC_CTX))) {
    EVP_CIPHER_meth_free(cipher);
    return nullptr;
  }
  return cipher;
}

struct CipherFree {
  void operator()(EVP_CIPHER *cipher) const { EVP_CIPHER_meth_free(cipher); }
};

// XORs the leading bytes of the `len` at `in` with the key-stream bytes the
// last word left unused, most significant first, and returns how many bytes
// it covered.
size_t UseUnusedBytes(ZUC_CTX *state, unsigned char *out,
                      const unsigned char *in, size_t len) {
  size_t done = 0;
  for (; done < len && state->keystream_unused > 0; ++done) {
    --state->keystream_unused;
    const uint32_t shift = 8 * state->keystream_unused;
    out[done] =
        in[done] ^ static_cast<unsigned char>(state->keystream >> shift);
  }
  // Only the bytes still to come stay in the context.
  state->keystream &= static_cast<uint32_t>(
      (uint64_t{1} << (8 * state->keystream_unused)) - 1);
  return done;
}

}  // namespace

int zuc_init_key(EVP_CIPHER_CTX *ctx, const unsigned char *key,
                 const unsigned char *iv, int /*enc*/) {
  ZUC_CTX *state = ZucState(ctx);
  if (state == nullptr) return 0;
  // A refused key must not leave an earlier key stream running.
  OPENSSL_cleanse(state, sizeof(ZUC_CTX));
  // A variable-length cipher lets the caller set any key length, but ZUC
  // reads exactly 16 key bytes.
  if (key == nullptr || iv == nullptr ||
      EVP_CIPHER_CTX_get_key_length(ctx) != static_cast<int>(ZUC_KEY_LENGTH))
    return 0;
  uint32_t *cells = state->s;
  zuc_init(key, iv, &cells, &state->R1, &state->R2, &state->X0, &state->X1,
           &state->X2, &state->X3);
  state->keyed = 1;
  return 1;
}

int zuc_do_cipher(EVP_CIPHER_CTX *ctx, unsigned char *out,
                  const unsigned char *in, size_t len) {
  ZUC_CTX *state = ZucState(ctx);
  if (state == nullptr || !state->keyed) return 0;
  size_t done = UseUnusedBytes(state, out, in, len);
  uint32_t *cells = state->s;
  uint32_t batch[kBatchWords];
  size_t batch_used = 0;
  while (len - done >= 4) {
    const size_t count = std::min((len - done) / 4, kBatchWords);
    uint32_t *words = batch;
    zuc_generate_keystream(&cells, &state->R1, &state->R2, &state->X0,
                           &state->X1, &state->X2, &state->X3, &words,
                           static_cast<unsigned>(count));
    for (size_t i = 0; i < count; ++i, done += 4) {
      const uint32_t text = internal::load_be32(in + done);
      internal::store_be32(out + done, text ^ batch[i]);
    }
    batch_used = std::max(batch_used, count);
  }
  OPENSSL_cleanse(batch, batch_used * sizeof(uint32_t));
  if (done < len) {
    state->keystream = zuc_next_word(&cells, &state->R1, &state->R2,
                                     &state->X0, &state->X1, &state->X2,
                                     &state->X3);
    state->keystream_unused = 4;
    UseUnusedBytes(state, out + done, in + done, len - done);
  }
  return 1;
}

// Freed when the library is unloaded, like the SM4-CBC cipher object.
const EVP_CIPHER *EVP_zuc(void) {
  static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(BuildZucCipher());
  return cipher.get();
}

}  // namespace gm
