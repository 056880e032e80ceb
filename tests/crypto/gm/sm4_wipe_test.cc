// Our SM4-CBC object has no cleanup slot: the library wipes the round keys
// when it lets them go. Allocation hooks, installed before the library
// allocates anything, look at the context data as it is freed. A program of
// its own, since the hooks must come first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "gm/sm4.h"

namespace {

const void *watched = nullptr;
bool watched_was_zero = false;

void *Allocate(size_t n, const char *, int) { return std::malloc(n); }
void *Reallocate(void *p, size_t n, const char *, int) { return std::realloc(p, n); }
void Free(void *p, const char *, int) {
  if (p != nullptr && p == watched) {
    const auto *bytes = static_cast<const unsigned char *>(p);
    watched_was_zero = true;
    for (size_t i = 0; i < sizeof(gm::SM4_CTX); ++i) watched_was_zero &= bytes[i] == 0;
    watched = nullptr;
  }
  std::free(p);
}

const bool hooks_installed = CRYPTO_set_mem_functions(Allocate, Reallocate, Free) == 1;

struct Sm4ContextCase {
  const char *how;
  void (*let_go)(EVP_CIPHER_CTX *ctx);
};

TEST(Sm4Wipe, RoundKeysAreZeroWhenTheLibraryFreesThem) {
  ASSERT_TRUE(hooks_installed);
  const unsigned char key[32] = {0x11, 0x22, 0x33}, iv[16] = {};
  const Sm4ContextCase cases[] = {
      {"freed", [](EVP_CIPHER_CTX *ctx) { EVP_CIPHER_CTX_free(ctx); }},
      {"reset", [](EVP_CIPHER_CTX *ctx) {
         EVP_CIPHER_CTX_reset(ctx);
         EVP_CIPHER_CTX_free(ctx);
       }},
      {"re-initialised with AES", [](EVP_CIPHER_CTX *ctx) {
         const unsigned char aes_key[16] = {}, aes_iv[16] = {};
         EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, aes_key, aes_iv);
         EVP_CIPHER_CTX_free(ctx);
       }},
  };
  for (const Sm4ContextCase &c : cases) {
    SCOPED_TRACE(c.how);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, gm::EVP_sm4_cbc(), nullptr, key, iv), 1);
    const auto *state = static_cast<const gm::SM4_CTX *>(EVP_CIPHER_CTX_get_cipher_data(ctx));
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->rk[0], 0u);
    watched = state;
    watched_was_zero = false;
    c.let_go(ctx);
    EXPECT_EQ(watched, nullptr) << "the context data was not freed";
    EXPECT_TRUE(watched_was_zero);
  }
}

}  // namespace
