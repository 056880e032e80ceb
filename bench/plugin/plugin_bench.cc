// Typing and enveloping through the edit core, beside the installed
// library's own public-key encryption of an envelope block as the peer; the
// table at the end gives our rate over the library's.
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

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

// Sends one character per call, cycling through a to z, so the 27th is 'a' again. A count of 0
// types nothing, which the one-character case below relies on.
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
  // Stops one short of the target: for 16, 15 characters are typed here and the timed "k" makes
  // the 16th.
  TypeCharacters(core, typed - 1);
  for (auto _ : state) {
    core.SetInputChar("k");
    // The backspace undoes the "k" off the clock, so every iteration starts from the same length.
    state.PauseTiming();
    core.SetInputChar("\b");
    state.ResumeTiming();
  }
  if (core.GetPasswordLength() != typed - 1) state.SkipWithError("text length drifted");
}
BENCHMARK(BM_SetInputChar)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Decoding the key is inside the timed loop, so each iteration pays for it as well as for building
// the envelope.
void BM_GetValue(benchmark::State& state, int32_t cipher_type) {
  vorn::CPasswordEditCore core;
  core.Init(vorn::EditCoreInitRecord{});
  TypeCharacters(core, 8);
  for (auto _ : state) {
    WipingBuffer key;
    vorn::DecodeBuiltinPublicKey(cipher_type, "test", &key);
    // The context is given a pointer into `key`, which must therefore outlive the GetValue call.
    // The `- 1` leaves the terminating NUL out of the random's length.
    vorn::EnvelopeContext context{cipher_type, kServerRandom, sizeof(kServerRandom) - 1, key.data(), key.length()};
    WipingBuffer out;
    if (core.GetValue(kServerRandom, sizeof(kServerRandom) - 1, 0, 1, cipher_type, nullptr, 0, &out,
                      vorn::EnvelopeValueCallback, &context, nullptr, nullptr, 0) != vorn::result::kOk)
      state.SkipWithError("GetValue failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Returns a key the caller must free with EVP_PKEY_free. Cipher type 0 is parsed as a bare RSA
// public key; any other type takes the SM2 path.
EVP_PKEY* BuiltinPeerKey(int32_t cipher_type) {
  WipingBuffer key;
  vorn::DecodeBuiltinPublicKey(cipher_type, "test", &key);
  // The d2i functions advance the pointer they are given, so they get a local copy.
  const unsigned char* p = key.data();
  if (cipher_type == 0) return d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, key.length());
  // The point as an SM2 SubjectPublicKeyInfo for the library.
  std::vector<unsigned char> spki = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06,
                                     0x08, 0x2a, 0x81, 0x1c, 0xcf, 0x55, 0x01, 0x82, 0x2d, 0x03, 0x42, 0x00, 0x04};
  // The lengths inside the DER prefix are fixed, so the appended key bytes must have exactly the
  // size it announces.
  spki.insert(spki.end(), key.data(), key.data() + key.length());
  const unsigned char* q = spki.data();
  return d2i_PUBKEY(nullptr, &q, static_cast<long>(spki.size()));
}

// The peer: the library's own encryption of a 10-byte envelope block.
void BM_LibraryEncrypt(benchmark::State& state, int32_t cipher_type) {
  // Parsed once, outside the timing; the loop pays for context set-up and encryption.
  EVP_PKEY* key = BuiltinPeerKey(cipher_type);
  const unsigned char block[10] = {'0', '8', 1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    unsigned char out[256];
    // Goes in as the buffer's capacity and comes back as the ciphertext length, so it is reset for
    // each encryption.
    size_t n = sizeof(out);
    // These calls can fail with 0 or a negative value, hence the comparison with 1. Padding is set
    // for RSA alone.
    if (EVP_PKEY_encrypt_init(ctx) != 1 ||
        (cipher_type == 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1) ||
        EVP_PKEY_encrypt(ctx, out, &n, block, sizeof(block)) != 1)
      state.SkipWithError("library encryption failed");
    benchmark::DoNotOptimize(out);
    EVP_PKEY_CTX_free(ctx);
  }
  EVP_PKEY_free(key);
  state.SetItemsProcessed(state.iterations());
}

// The last captured argument is the cipher type, 1 for SM2 and 0 for RSA; each name differs from
// its peer's only in "ours" or "library".
BENCHMARK_CAPTURE(BM_GetValue, sm2, 1)->Name("envelope/ours/sm2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GetValue, rsa, 0)->Name("envelope/ours/rsa")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibraryEncrypt, sm2, 1)->Name("envelope/library/sm2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibraryEncrypt, rsa, 0)->Name("envelope/library/rsa")->Unit(benchmark::kMicrosecond);

}  // namespace
