// Our SM4-CBC and ZUC objects have no cleanup slot: the library wipes their
// context data (round keys, cipher state) when it lets it go. Allocation
// hooks, installed before the library allocates anything, look at the
// context data as it is freed. A program of its own, since the hooks must
// come first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "gm/sm4.h"
#include "gm/zuc.h"

namespace {

const void *watched = nullptr;
size_t watched_size = 0;
bool watched_was_zero = false;

void *Allocate(size_t n, const char *, int) { return std::malloc(n); }
void *Reallocate(void *p, size_t n, const char *, int) { return std::realloc(p, n); }
void Free(void *p, const char *, int) {
  if (p != nullptr && p == watched) {
    const auto *bytes = static_cast<const unsigned char *>(p);
    watched_was_zero = true;
    for (size_t i = 0; i < watched_size; ++i) watched_was_zero &= bytes[i] == 0;
    watched = nullptr;
  }
  std::free(p);
}

const bool hooks_installed = CRYPTO_set_mem_functions(Allocate, Reallocate, Free) == 1;

struct LetGoCase {
  const char *how;
  void (*let_go)(EVP_CIPHER_CTX *ctx);
};

struct CipherCase {
  const char *name;
  const EVP_CIPHER *(*cipher)();
  size_t data_size;
};

TEST(CipherWipe, ContextDataIsZeroWhenTheLibraryFreesIt) {
  ASSERT_TRUE(hooks_installed);
  const unsigned char key[32] = {0x11, 0x22, 0x33}, iv[16] = {0x44};
  const CipherCase ciphers[] = {
      {"SM4-CBC", gm::EVP_sm4_cbc, sizeof(gm::SM4_CTX)},
      {"ZUC", gm::EVP_zuc, sizeof(gm::ZUC_CTX)},
  };
  const LetGoCase cases[] = {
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
  for (const CipherCase &cipher : ciphers) {
    for (const LetGoCase &c : cases) {
      SCOPED_TRACE(std::string(cipher.name) + " " + c.how);
      EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
      ASSERT_EQ(EVP_EncryptInit_ex(ctx, cipher.cipher(), nullptr, key, iv), 1);
      const auto *data = static_cast<const unsigned char *>(EVP_CIPHER_CTX_get_cipher_data(ctx));
      ASSERT_NE(data, nullptr);
      ASSERT_NE(std::vector<unsigned char>(data, data + cipher.data_size),
                std::vector<unsigned char>(cipher.data_size, 0));
      watched = data;
      watched_size = cipher.data_size;
      watched_was_zero = false;
      c.let_go(ctx);
      EXPECT_EQ(watched, nullptr) << "the context data was not freed";
      EXPECT_TRUE(watched_was_zero);
    }
  }
}

}  // namespace
