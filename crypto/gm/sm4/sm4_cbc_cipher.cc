// The method-object API (and the IV access it needs) is deprecated in 3.0
// but remains its public way to give the EVP layer a cipher implemented
// outside a provider.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/crypto.h>

#include <memory>

#include "gm/sm4.h"
#include "gm/sm_objects.h"
#include "sm4/sm4_implementation.h"
#include "sm4/sm4_transforms.h"

namespace gm {
namespace {

SM4_CTX *Sm4State(EVP_CIPHER_CTX *ctx) {
  return static_cast<SM4_CTX *>(EVP_CIPHER_CTX_get_cipher_data(ctx));
}

// A method object (not a provider fetch) runs our slots whatever NID it
// carries. The library copies the caller's IV into the context (CBC mode)
// and applies PKCS#7 padding (no EVP_CIPH_NO_PADDING). No cleanup slot: the
// library wipes the `ctx_size` bytes of round keys itself when it frees
// them, and it may call a cleanup slot again after it has freed them.
EVP_CIPHER *BuildSm4CbcCipher() {
  const int nid = sm_nid(SmObject::sm4_cbc);
  if (nid == NID_undef) return nullptr;
  EVP_CIPHER *cipher = EVP_CIPHER_meth_new(nid, SM4_BLOCK_SIZE, SM4_KEY_LENGTH);
  if (cipher == nullptr) return nullptr;
  if (!EVP_CIPHER_meth_set_iv_length(cipher, SM4_BLOCK_SIZE) ||
      !EVP_CIPHER_meth_set_flags(cipher, EVP_CIPH_CBC_MODE) ||
      !EVP_CIPHER_meth_set_init(cipher, sm4_init_key) ||
      !EVP_CIPHER_meth_set_do_cipher(cipher, sm4_cbc_do_cipher) ||
      !EVP_CIPHER_meth_set_impl_ctx_size(cipher, sizeof(SM4_CTX))) {
    EVP_CIPHER_meth_free(cipher);
    return nullptr;
  }
  return cipher;
}

struct CipherFree {
  void operator()(EVP_CIPHER *cipher) const { EVP_CIPHER_meth_free(cipher); }
};

}  // namespace

int sm4_init_key(EVP_CIPHER_CTX *ctx, const unsigned char *key,
                 const unsigned char * /*iv*/, int /*enc*/) {
  SM4_CTX *state = Sm4State(ctx);
  internal::LoadBlock(key, state->MK);
  const int ok = sm4_key_schedule(state->MK, state->rk);
  if (ok != 1) return ok;
  return EVP_CIPHER_CTX_is_encrypting(ctx) ? 1
                                           : sm4_reverse_round_keys(state->rk);
}

int sm4_cbc_do_cipher(EVP_CIPHER_CTX *ctx, unsigned char *out,
                      const unsigned char *in, size_t len) {
  internal::Sm4Cbc(EVP_CIPHER_CTX_is_encrypting(ctx), Sm4State(ctx)->rk,
                   EVP_CIPHER_CTX_iv_noconst(ctx), in, out,
                   len / SM4_BLOCK_SIZE);
  return 1;
}

// Freed when the library is unloaded, like the SM3 digest object.
const EVP_CIPHER *EVP_sm4_cbc(void) {
  static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(
      BuildSm4CbcCipher());
  return cipher.get();
}

}  // namespace gm
