// SM2 signature and encryption, ours against the installed library's own
// SM2 through EVP, on the recommended curve with one key pair. The library
// keeps its key and context across calls; ours make every temporary in each
// call (on this curve no library group: its arithmetic is our own) and keep
// nothing between calls.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

#include "gm/sm2.h"
#include "gm/sm_objects.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One key pair, seen by both sides.
struct Fixture {
  // Generates the pair as raw 32-byte values, then converts it to the forms the benchmarks need:
  // BIGNUMs for our number interface and an EVP_PKEY for the library. Generation has to come
  // first, as everything after it reads d, x and y.
  Fixture() {
    gm::SM2_generate_key(d, x, y);
    d_bn = BN_bin2bn(d, 32, nullptr);
    x_bn = BN_bin2bn(x, 32, nullptr);
    y_bn = BN_bin2bn(y, 32, nullptr);
    e_bn = BN_bin2bn(digest, 32, nullptr);
    // An uncompressed point is the byte 0x04 followed by both coordinates: x fills bytes 1 to 32
    // and y bytes 33 to 64, 65 in all.
    unsigned char pub[65] = {0x04};
    std::copy(x, x + 32, pub + 1);
    std::copy(y, y + 32, pub + 33);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d_bn);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub,
                                     sizeof(pub));
    // The builder has only noted where the private number and the public bytes are. They are
    // copied here, so d_bn and pub must live unchanged up to this call.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
  }
  unsigned char d[32], x[32], y[32];
  // Member initialisers run before the constructor body, so the digest is already set when e_bn is
  // made from it, and pkey is null when EVP_PKEY_fromdata allocates the key into it.
  unsigned char digest[32] = {0x5A, 0x17, 0x42};
  BIGNUM *d_bn, *x_bn, *y_bn, *e_bn;
  EVP_PKEY* pkey = nullptr;
  const Bytes message = Bytes(32, 0xA5);
};

const Fixture& Key() {
  // Shared by both sides and never freed, so its pointers stay valid for every benchmark in the
  // process.
  static const Fixture* const fixture = new Fixture;
  return *fixture;
}

int Sm2Nid() { return gm::sm_nid(gm::SmObject::ChinaSM2256); }

// Times `step` (true on success) as one operation per iteration.
template <typename Step>
void Measure(benchmark::State& state, Step step) {
  // A failing step ends the benchmark as skipped, so no rate is reported for work that did not
  // succeed.
  for (auto _ : state) {
    if (!step()) {
      state.SkipWithError("operation failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// --- Ours ---

void OurSign(benchmark::State& state) {
  const Fixture& k = Key();
  Measure(state, [&] {
    ECDSA_SIG* sig = gm::SM2_do_sign(k.e_bn, k.d_bn, Sm2Nid());
    // Each call returns a new signature. Freeing it inside the step keeps memory flat over the
    // iterations and makes the release part of the measured cost.
    ECDSA_SIG_free(sig);
    return sig != nullptr;
  });
}

void OurVerify(benchmark::State& state) {
  const Fixture& k = Key();
  // One signature, made outside the timing, serves every iteration and is freed after the loop.
  ECDSA_SIG* sig = gm::SM2_do_sign(k.e_bn, k.d_bn, Sm2Nid());
  Measure(state, [&] {
    return gm::SM2_do_verify(sig, k.x_bn, k.y_bn, k.e_bn, Sm2Nid()) == 1;
  });
  ECDSA_SIG_free(sig);
}

// Same operation through the byte interface: digest, key, r and s are plain 32-byte arrays, so the
// caller handles no BIGNUM or ECDSA_SIG.
void OurSignBytes(benchmark::State& state) {
  const Fixture& k = Key();
  unsigned char r[32], s[32];
  Measure(state, [&] { return gm::SM2_sign(k.digest, k.d, r, s) == 1; });
}

void OurVerifyBytes(benchmark::State& state) {
  const Fixture& k = Key();
  unsigned char r[32], s[32];
  gm::SM2_sign(k.digest, k.d, r, s);
  Measure(state, [&] { return gm::SM2_verify(r, s, k.x, k.y, k.digest) == 1; });
}

Bytes OurCipherText() {
  const Fixture& k = Key();
  // The cipher text is longer than the message by a fixed overhead, so the buffer is sized exactly
  // and no length comes back.
  Bytes out(k.message.size() + gm::SM2_CIPHERTEXT_OVERHEAD);
  if (!gm::SM2_encrypt(Sm2Nid(), k.message.data(),
                       static_cast<int>(k.message.size()), k.x_bn, k.y_bn,
                       out.data()))
    return {};
  return out;
}

void OurEncrypt(benchmark::State& state) {
  // The output vector is allocated within the step. LibraryEncrypt does the same through
  // LibraryCipherText, so both sides carry that cost.
  Measure(state, [] { return !OurCipherText().empty(); });
}

void OurDecrypt(benchmark::State& state) {
  const Fixture& k = Key();
  // Prepared before the loop, so encryption does not count towards the decryption time.
  const Bytes in = OurCipherText();
  Bytes out(k.message.size());
  Measure(state, [&] {
    return gm::SM2_decrypt(Sm2Nid(), in.data(), static_cast<int>(in.size()),
                           k.d_bn, out.data()) == 1;
  });
}

// What each call of ours on the test curve spends on building its group.
void OurGroupNew(benchmark::State& state) {
  Measure(state, [] {
    EC_GROUP* group = gm::SM2_group_new(Sm2Nid());
    EC_GROUP_free(group);
    return group != nullptr;
  });
}

// --- The library's, with a context made once ---

struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Returns a context ready for one kind of operation, or null if creating or initialising it fails.
// The benchmarks call it ahead of their loops, which keeps the setup out of the timing.
PkeyCtx LibraryContext(int (*init)(EVP_PKEY_CTX*)) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(Key().pkey, nullptr));
  if (ctx && init(ctx.get()) != 1) ctx.reset();
  return ctx;
}

Bytes LibrarySignature(EVP_PKEY_CTX* ctx) {
  // The signature comes back in DER, whose length varies: at most 72 bytes for two 32-byte
  // numbers. The buffer is cut to the length the call reports.
  Bytes sig(80);
  size_t len = sig.size();
  if (EVP_PKEY_sign(ctx, sig.data(), &len, Key().digest, 32) != 1) return {};
  sig.resize(len);
  return sig;
}

Bytes LibraryCipherText(EVP_PKEY_CTX* ctx) {
  const Bytes& m = Key().message;
  // The extra 128 bytes leave room for the point, the hash and the DER headers around the message.
  // The real length is known only after the call.
  Bytes out(m.size() + 128);
  size_t len = out.size();
  if (EVP_PKEY_encrypt(ctx, out.data(), &len, m.data(), m.size()) != 1)
    return {};
  out.resize(len);
  return out;
}

void LibrarySign(benchmark::State& state) {
  const PkeyCtx ctx = LibraryContext(EVP_PKEY_sign_init);
  Measure(state, [&] { return !LibrarySignature(ctx.get()).empty(); });
}

void LibraryVerify(benchmark::State& state) {
  // The temporary context lives until the end of this statement, long enough for the call that
  // borrows its pointer.
  const Bytes sig = LibrarySignature(LibraryContext(EVP_PKEY_sign_init).get());
  const PkeyCtx ctx = LibraryContext(EVP_PKEY_verify_init);
  Measure(state, [&] {
    return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), Key().digest,
                           32) == 1;
  });
}

void LibraryEncrypt(benchmark::State& state) {
  const PkeyCtx ctx = LibraryContext(EVP_PKEY_encrypt_init);
  Measure(state, [&] { return !LibraryCipherText(ctx.get()).empty(); });
}

void LibraryDecrypt(benchmark::State& state) {
  const Bytes in =
      LibraryCipherText(LibraryContext(EVP_PKEY_encrypt_init).get());
  const PkeyCtx ctx = LibraryContext(EVP_PKEY_decrypt_init);
  Bytes out(in.size());
  Measure(state, [&] {
    // Set again for each call, since decryption replaces the capacity with the length of the plain
    // text.
    size_t len = out.size();
    return EVP_PKEY_decrypt(ctx.get(), out.data(), &len, in.data(),
                            in.size()) == 1;
  });
}

// The argument is the size of the signed digest or encrypted message.
BENCHMARK(OurSign)->Name("sm2_sign/ours/32");
BENCHMARK(LibrarySign)->Name("sm2_sign/library/32");
BENCHMARK(OurVerify)->Name("sm2_verify/ours/32");
BENCHMARK(LibraryVerify)->Name("sm2_verify/library/32");
BENCHMARK(OurSignBytes)->Name("sm2_sign_bytes/ours/32");
// The library's signing runs a second time under this name, so that the byte interface also finds
// a peer to be compared with.
BENCHMARK(LibrarySign)->Name("sm2_sign_bytes/library/32");
BENCHMARK(OurVerifyBytes)->Name("sm2_verify_bytes/ours/32");
BENCHMARK(LibraryVerify)->Name("sm2_verify_bytes/library/32");
BENCHMARK(OurEncrypt)->Name("sm2_encrypt/ours/32");
BENCHMARK(LibraryEncrypt)->Name("sm2_encrypt/library/32");
BENCHMARK(OurDecrypt)->Name("sm2_decrypt/ours/32");
BENCHMARK(LibraryDecrypt)->Name("sm2_decrypt/library/32");
// Without an "/ours/" part this name has no pair: it appears in the console table but gets no
// ratio line.
BENCHMARK(OurGroupNew)->Name("sm2_group_new");

}  // namespace
