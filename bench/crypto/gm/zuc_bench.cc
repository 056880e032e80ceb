// ZUC against our own SM4-CBC, both through their cipher objects and the EVP
// layer. Each message gets a fresh key and IV, which ZUC needs for every new
// IV, so both sides pay their set-up per message.
#include <benchmark/benchmark.h>

#include <vector>

#include <openssl/evp.h>

#include "gm/sm4.h"
#include "gm/zuc.h"
#include "ratio_reporter.h"

namespace {

void Encrypt(benchmark::State &state, const EVP_CIPHER *cipher) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::vector<unsigned char> in(size, 0xA5);
  std::vector<unsigned char> out(size + 16);
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char iv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr);
  // Whole blocks for SM4-CBC; a stream cipher has no padding anyway.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int len = 0, tail = 0;
    if (!EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, iv) ||
        !EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(size)) ||
        !EVP_EncryptFinal_ex(ctx, out.data() + len, &tail)) {
      state.SkipWithError("encryption failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark *b) { b->Arg(16)->Arg(1024)->Arg(16384); }

BENCHMARK_CAPTURE(Encrypt, zuc, gm::EVP_zuc())->Apply(Sizes);
BENCHMARK_CAPTURE(Encrypt, sm4_cbc, gm::EVP_sm4_cbc())->Apply(Sizes);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vorn::bench::RatioReporter reporter("zuc", "sm4_cbc");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
