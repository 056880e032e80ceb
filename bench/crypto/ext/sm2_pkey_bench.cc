// EVP_PKEY_sign, EVP_PKEY_verify, EVP_PKEY_encrypt and EVP_PKEY_decrypt on
// one SM2 key pair: through our method (a key from EVP_PKEY_new_SM2) against
// the installed library's own SM2 (the provider's key), the same calls on a
// context made once on each side.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "crypto/ext/ossl_ptr.h"
#include "ext/sm2_pkey.h"

namespace {

using Bytes = std::vector<unsigned char>;

using Pkey = ext::EvpPkeyPtr;
using PkeyCtx = ext::EvpPkeyCtxPtr;

// Passed to EVP_PKEY_sign as a finished digest, so no hashing is part of the signing time.
const Bytes kDigest(32, 0x5A);
const Bytes kMessage(32, 0xA5);

// The library's key and ours hold the same key pair.
struct Keys {
  // Must stay declared before `ours`: members are initialised in declaration order, and `ours` is
  // built from this key.
  Pkey library{EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")};
  Pkey ours{library ? ext::EVP_PKEY_new_SM2(library.get()) : nullptr};
};

EVP_PKEY* KeyOf(bool ours) {
  // Built on first use and never freed, so the keys stay valid until the process ends, whatever
  // order other statics are destroyed in.
  static const Keys* const keys = new Keys;
  return ours ? keys->ours.get() : keys->library.get();
}

// `init` selects the operation the context is for. A failed init gives back null, which Measure
// reports as a skipped benchmark.
PkeyCtx Context(bool ours, int (*init)(EVP_PKEY_CTX*)) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(KeyOf(ours), nullptr));
  if (ctx && init(ctx.get()) != 1) ctx.reset();
  return ctx;
}

Bytes Signature(bool ours) {
  const PkeyCtx ctx = Context(ours, EVP_PKEY_sign_init);
  // A DER signature here holds two integers of at most 33 bytes, each with a 2-byte header, inside
  // a 2-byte sequence header: 2 * 35 + 2 = 72, which fits in 80.
  Bytes sig(80);
  size_t length = sig.size();
  if (!ctx || EVP_PKEY_sign(ctx.get(), sig.data(), &length, kDigest.data(),
                            kDigest.size()) != 1)
    return {};
  sig.resize(length);
  return sig;
}

Bytes CipherText(bool ours) {
  const PkeyCtx ctx = Context(ours, EVP_PKEY_encrypt_init);
  // In DER, the two coordinates take up to 70 bytes, the 32-byte hash 34, the 32-byte message 34
  // and the sequence header 3. That makes 141 of the 160 bytes.
  Bytes out(kMessage.size() + 128);
  size_t length = out.size();
  if (!ctx || EVP_PKEY_encrypt(ctx.get(), out.data(), &length, kMessage.data(),
                               kMessage.size()) != 1)
    return {};
  out.resize(length);
  return out;
}

// Times `step` (true on success) as one operation per iteration.
template <typename Step>
void Measure(benchmark::State& state, const PkeyCtx& ctx, Step step) {
  // Checked before the loop, so the steps can use the context without testing it in the timed
  // part.
  if (!ctx) {
    state.SkipWithError("no context");
    return;
  }
  for (auto _ : state) {
    if (!step()) {
      state.SkipWithError("operation failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void Sign(benchmark::State& state, bool ours) {
  const PkeyCtx ctx = Context(ours, EVP_PKEY_sign_init);
  Bytes sig(80);
  Measure(state, ctx, [&] {
    // The call reads this as the capacity and overwrites it with the length written. Without a
    // reset in each iteration, a short signature would leave too little room for a longer one.
    size_t length = sig.size();
    return EVP_PKEY_sign(ctx.get(), sig.data(), &length, kDigest.data(),
                         kDigest.size()) == 1;
  });
}

void Verify(benchmark::State& state, bool ours) {
  // Made before the timing starts and by the same side that verifies it, so only verification is
  // measured.
  const Bytes sig = Signature(ours);
  const PkeyCtx ctx = Context(ours, EVP_PKEY_verify_init);
  Measure(state, ctx, [&] {
    return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), kDigest.data(),
                           kDigest.size()) == 1;
  });
}

void Encrypt(benchmark::State& state, bool ours) {
  const PkeyCtx ctx = Context(ours, EVP_PKEY_encrypt_init);
  Bytes out(kMessage.size() + 128);
  Measure(state, ctx, [&] {
    size_t length = out.size();
    return EVP_PKEY_encrypt(ctx.get(), out.data(), &length, kMessage.data(),
                            kMessage.size()) == 1;
  });
}

void Decrypt(benchmark::State& state, bool ours) {
  const Bytes in = CipherText(ours);
  const PkeyCtx ctx = Context(ours, EVP_PKEY_decrypt_init);
  // The plain text is shorter than its cipher text, so the input size is room enough.
  Bytes out(in.size());
  Measure(state, ctx, [&] {
    size_t length = out.size();
    return EVP_PKEY_decrypt(ctx.get(), out.data(), &length, in.data(),
                            in.size()) == 1;
  });
}

// The argument is the size of the signed digest or encrypted message.
BENCHMARK_CAPTURE(Sign, ours, true)->Name("evp_pkey_sign/ours/32");
// Name() replaces the generated name with one that pairs by its middle part. The 32 is plain text
// in the name, not an argument handed to the benchmark.
BENCHMARK_CAPTURE(Sign, library, false)->Name("evp_pkey_sign/library/32");
BENCHMARK_CAPTURE(Verify, ours, true)->Name("evp_pkey_verify/ours/32");
BENCHMARK_CAPTURE(Verify, library, false)->Name("evp_pkey_verify/library/32");
BENCHMARK_CAPTURE(Encrypt, ours, true)->Name("evp_pkey_encrypt/ours/32");
BENCHMARK_CAPTURE(Encrypt, library, false)->Name("evp_pkey_encrypt/library/32");
BENCHMARK_CAPTURE(Decrypt, ours, true)->Name("evp_pkey_decrypt/ours/32");
BENCHMARK_CAPTURE(Decrypt, library, false)->Name("evp_pkey_decrypt/library/32");

}  // namespace
