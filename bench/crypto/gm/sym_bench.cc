// SM3 and SM4-CBC, ours against the installed library's own, both driven
// through the EVP layer so that each side pays the same call overhead. Each
// runs with the implementation chosen for this CPU ("ours"), and with each
// other one it supports ("ours-<name>").
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "crypto/gm/sm3/sm3_implementation.h"
#include "crypto/gm/sm4/sm4_implementation.h"
#include "gm/sm3.h"
#include "gm/sm4.h"

namespace {

const EVP_MD *LibrarySm3() {
  static EVP_MD *const md = EVP_MD_fetch(nullptr, "SM3", nullptr);
  return md;
}

const EVP_CIPHER *LibrarySm4Cbc() {
  static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "SM4-CBC", nullptr);
  return cipher;
}

void Digest(benchmark::State &state, const EVP_MD *md) {
  const std::vector<unsigned char> msg(static_cast<size_t>(state.range(0)), 0x5A);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    if (!EVP_DigestInit_ex(ctx, md, nullptr) || !EVP_DigestUpdate(ctx, msg.data(), msg.size()) ||
        !EVP_DigestFinal_ex(ctx, out, &len)) {
      state.SkipWithError("digest failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One message per iteration under a fixed key: a fresh IV, the update and
// the final step (padding off, so every size is whole blocks).
void Cbc(benchmark::State &state, const EVP_CIPHER *cipher, int encrypt) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::vector<unsigned char> in(size, 0xA5);
  std::vector<unsigned char> out(size + 16);
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char iv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int len = 0, tail = 0;
    if (!EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, encrypt) ||
        !EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(size)) ||
        !EVP_CipherFinal_ex(ctx, out.data() + len, &tail)) {
      state.SkipWithError("cipher failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark *b) { b->Arg(16)->Arg(1024)->Arg(16384); }

void OurDigest(benchmark::State &state) { Digest(state, gm::EVP_sm3()); }
void OurCbcEncrypt(benchmark::State &state) { Cbc(state, gm::EVP_sm4_cbc(), 1); }
void OurCbcDecrypt(benchmark::State &state) { Cbc(state, gm::EVP_sm4_cbc(), 0); }

// Runs `run` with `implementation` in use, then goes back to the chosen one.
template <typename Implementation, const Implementation &(*Active)(),
          bool (*Use)(const Implementation &)>
void With(benchmark::State &state, const Implementation *implementation,
          void (*run)(benchmark::State &)) {
  const Implementation &chosen = Active();
  Use(*implementation);
  run(state);
  Use(chosen);
}

// Registers `run` as "<operation>/ours-<name>" for each implementation of
// `list` that this CPU supports besides the one in use.
template <typename Implementation, const Implementation &(*Active)(),
          bool (*Use)(const Implementation &)>
void RegisterOtherImplementations(const Implementation *const *list, size_t count,
                                  const char *operation, void (*run)(benchmark::State &)) {
  for (size_t i = 0; i < count; ++i) {
    if (list[i] == &Active() || !list[i]->supported()) continue;
    const std::string name = std::string(operation) + "/ours-" + list[i]->name;
    benchmark::RegisterBenchmark(name.c_str(), With<Implementation, Active, Use>, list[i], run)
        ->Apply(Sizes);
  }
}

const bool kOtherImplementations = [] {
  using namespace gm::internal;
  RegisterOtherImplementations<Sm3Implementation, Sm3Active, Sm3Use>(
      kSm3Implementations, kSm3ImplementationCount, "Digest/sm3", OurDigest);
  for (const auto &[operation, run] : {std::pair{"Cbc/sm4_cbc_encrypt", OurCbcEncrypt},
                                       std::pair{"Cbc/sm4_cbc_decrypt", OurCbcDecrypt}})
    RegisterOtherImplementations<Sm4Implementation, Sm4Active, Sm4Use>(
        kSm4Implementations, kSm4ImplementationCount, operation, run);
  return true;
}();

BENCHMARK_CAPTURE(Digest, sm3/ours, gm::EVP_sm3())->Apply(Sizes);
BENCHMARK_CAPTURE(Digest, sm3/library, LibrarySm3())->Apply(Sizes);
BENCHMARK_CAPTURE(Cbc, sm4_cbc_encrypt/ours, gm::EVP_sm4_cbc(), 1)->Apply(Sizes);
BENCHMARK_CAPTURE(Cbc, sm4_cbc_encrypt/library, LibrarySm4Cbc(), 1)->Apply(Sizes);
BENCHMARK_CAPTURE(Cbc, sm4_cbc_decrypt/ours, gm::EVP_sm4_cbc(), 0)->Apply(Sizes);
BENCHMARK_CAPTURE(Cbc, sm4_cbc_decrypt/library, LibrarySm4Cbc(), 0)->Apply(Sizes);

}  // namespace
