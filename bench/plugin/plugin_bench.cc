// Typing and enveloping through the edit core, beside the installed
// library's own public-key encryption of the same block as the peer.
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "edit_core/password_edit_core.h"
#include "encoding/base64.h"
#include "envelope/builtin_key.h"
#include "envelope/envelope.h"
#include "keys/builtin_keys.h"
#include "result_codes.h"
#include "scriptable/element_parameters.h"

namespace {

using vorn::WipingBuffer;

constexpr char kServerRandom[] = "XJYzHgTq0cRk8aWbL1nPvQ==";

void TypeCharacters(vorn::CPasswordEditCore& core, int count) {
  for (int i = 0; i < count; ++i) {
    const char text[2] = {static_cast<char>('a' + i % 26), '\0'};
    core.SetInputChar(text);
  }
}

// One "SetInputChar" that brings the text to `state.range(0)` characters.
void BM_SetInputChar(benchmark::State& state) {
  vorn::CPasswordEditCore core;
  core.SetMaxLength(-1);
  core.SetRestrictRegExp(vorn::kDefaultRestrictRegExp);
  core.Init(vorn::EditCoreInitRecord{});
  const int typed = static_cast<int>(state.range(0));
  TypeCharacters(core, typed - 1);
  for (auto _ : state) {
    core.SetInputChar("k");
    state.PauseTiming();
    core.SetInputChar("\b");
    state.ResumeTiming();
  }
  if (core.GetPasswordLength() != typed - 1) state.SkipWithError("text length drifted");
}
BENCHMARK(BM_SetInputChar)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_GetValue(benchmark::State& state) {
  const int32_t cipher_type = static_cast<int32_t>(state.range(0));
  vorn::CPasswordEditCore core;
  core.Init(vorn::EditCoreInitRecord{});
  TypeCharacters(core, 8);
  for (auto _ : state) {
    WipingBuffer key;
    vorn::DecodeBuiltinPublicKey(cipher_type, "test", &key);
    vorn::EnvelopeContext context{cipher_type, kServerRandom, sizeof(kServerRandom) - 1, key.data(), key.length()};
    WipingBuffer out;
    if (core.GetValue(kServerRandom, sizeof(kServerRandom) - 1, 0, 1, cipher_type, nullptr, 0, &out,
                      vorn::EnvelopeValueCallback, &context, nullptr, nullptr, 0) != vorn::result::kOk)
      state.SkipWithError("GetValue failed");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_GetValue)->ArgName("sm2")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

EVP_PKEY* BuiltinPeerKey(int32_t cipher_type) {
  WipingBuffer key;
  vorn::DecodeBuiltinPublicKey(cipher_type, "test", &key);
  const unsigned char* p = key.data();
  if (cipher_type == 0) return d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, key.length());
  // The point as an SM2 SubjectPublicKeyInfo for the library.
  std::vector<unsigned char> spki = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06,
                                     0x08, 0x2a, 0x81, 0x1c, 0xcf, 0x55, 0x01, 0x82, 0x2d, 0x03, 0x42, 0x00, 0x04};
  spki.insert(spki.end(), key.data(), key.data() + key.length());
  const unsigned char* q = spki.data();
  return d2i_PUBKEY(nullptr, &q, static_cast<long>(spki.size()));
}

// The peer: the library's own encryption of a 10-byte envelope block.
void BM_LibraryEncrypt(benchmark::State& state) {
  const int32_t cipher_type = static_cast<int32_t>(state.range(0));
  EVP_PKEY* key = BuiltinPeerKey(cipher_type);
  const unsigned char block[10] = {'0', '8', 1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    unsigned char out[256];
    size_t n = sizeof(out);
    if (EVP_PKEY_encrypt_init(ctx) != 1 ||
        (cipher_type == 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1) ||
        EVP_PKEY_encrypt(ctx, out, &n, block, sizeof(block)) != 1)
      state.SkipWithError("library encryption failed");
    benchmark::DoNotOptimize(out);
    EVP_PKEY_CTX_free(ctx);
  }
  EVP_PKEY_free(key);
}
BENCHMARK(BM_LibraryEncrypt)->ArgName("sm2")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Prints each GetValue against the library's encryption of the same kind.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* kind : {"sm2:1", "sm2:0"}) {
      const auto ours = times_.find(std::string("BM_GetValue/") + kind);
      const auto peer = times_.find(std::string("BM_LibraryEncrypt/") + kind);
      if (ours == times_.end() || peer == times_.end() || peer->second == 0) continue;
      std::printf("GetValue %s / library encryption: %.2f\n", kind[4] == '1' ? "SM2" : "RSA",
                  ours->second / peer->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
