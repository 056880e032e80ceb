// SM2 signature and encryption, ours against the installed library's own
// SM2 through EVP, on the recommended curve with one key pair. The library
// keeps its key and context across calls; ours rebuild the curve group and
// every temporary in each call and keep nothing between calls.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <vector>

#include "gm/sm2.h"
#include "gm/sm_objects.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One key pair, seen by both sides.
struct Fixture {
  Fixture() {
    gm::SM2_generate_key(d, x, y);
    d_bn = BN_bin2bn(d, 32, nullptr);
    x_bn = BN_bin2bn(x, 32, nullptr);
    y_bn = BN_bin2bn(y, 32, nullptr);
    e_bn = BN_bin2bn(digest, 32, nullptr);
    unsigned char pub[65] = {0x04};
    std::copy(x, x + 32, pub + 1);
    std::copy(y, y + 32, pub + 33);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d_bn);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub,
                                     sizeof(pub));
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
  }
  unsigned char d[32], x[32], y[32];
  unsigned char digest[32] = {0x5A, 0x17, 0x42};
  BIGNUM *d_bn, *x_bn, *y_bn, *e_bn;
  EVP_PKEY* pkey = nullptr;
  const Bytes message = Bytes(32, 0xA5);
};

const Fixture& Key() {
  static const Fixture* const fixture = new Fixture;
  return *fixture;
}

int Sm2Nid() { return gm::sm_nid(gm::SmObject::ChinaSM2256); }

void Fail(benchmark::State& state, const char* what) {
  state.SkipWithError(what);
}

// --- Ours ---

void OurSign(benchmark::State& state) {
  const Fixture& k = Key();
  for (auto _ : state) {
    ECDSA_SIG* sig = gm::SM2_do_sign(k.e_bn, k.d_bn, Sm2Nid());
    if (sig == nullptr) return Fail(state, "sign failed");
    ECDSA_SIG_free(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

void OurVerify(benchmark::State& state) {
  const Fixture& k = Key();
  ECDSA_SIG* sig = gm::SM2_do_sign(k.e_bn, k.d_bn, Sm2Nid());
  for (auto _ : state)
    if (gm::SM2_do_verify(sig, k.x_bn, k.y_bn, k.e_bn, Sm2Nid()) != 1)
      return Fail(state, "verify failed");
  ECDSA_SIG_free(sig);
  state.SetItemsProcessed(state.iterations());
}

void OurSign32(benchmark::State& state) {
  const Fixture& k = Key();
  unsigned char r[32], s[32];
  for (auto _ : state)
    if (gm::SM2_sign(k.digest, k.d, r, s) != 1)
      return Fail(state, "sign failed");
  state.SetItemsProcessed(state.iterations());
}

void OurVerify32(benchmark::State& state) {
  const Fixture& k = Key();
  unsigned char r[32], s[32];
  gm::SM2_sign(k.digest, k.d, r, s);
  for (auto _ : state)
    if (gm::SM2_verify(r, s, k.x, k.y, k.digest) != 1)
      return Fail(state, "verify failed");
  state.SetItemsProcessed(state.iterations());
}

void OurEncrypt(benchmark::State& state) {
  const Fixture& k = Key();
  Bytes out(k.message.size() + gm::SM2_CIPHERTEXT_OVERHEAD);
  for (auto _ : state)
    if (!gm::SM2_encrypt(Sm2Nid(), k.message.data(),
                         static_cast<int>(k.message.size()), k.x_bn, k.y_bn,
                         out.data()))
      return Fail(state, "encrypt failed");
  state.SetItemsProcessed(state.iterations());
}

void OurDecrypt(benchmark::State& state) {
  const Fixture& k = Key();
  Bytes in(k.message.size() + gm::SM2_CIPHERTEXT_OVERHEAD);
  Bytes out(k.message.size());
  gm::SM2_encrypt(Sm2Nid(), k.message.data(),
                  static_cast<int>(k.message.size()), k.x_bn, k.y_bn,
                  in.data());
  for (auto _ : state)
    if (!gm::SM2_decrypt(Sm2Nid(), in.data(), static_cast<int>(in.size()),
                         k.d_bn, out.data()))
      return Fail(state, "decrypt failed");
  state.SetItemsProcessed(state.iterations());
}

// What each call of ours spends on building its curve group.
void OurGroupNew(benchmark::State& state) {
  for (auto _ : state) EC_GROUP_free(gm::SM2_group_new(Sm2Nid()));
  state.SetItemsProcessed(state.iterations());
}

// --- The library's, with a context made once ---

EVP_PKEY_CTX* LibraryContext(int (*init)(EVP_PKEY_CTX*)) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(Key().pkey, nullptr);
  if (ctx != nullptr && init(ctx) != 1) {
    EVP_PKEY_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

Bytes LibrarySignature(EVP_PKEY_CTX* ctx) {
  Bytes sig(80);
  size_t len = sig.size();
  if (EVP_PKEY_sign(ctx, sig.data(), &len, Key().digest, 32) != 1) return {};
  sig.resize(len);
  return sig;
}

void LibrarySign(benchmark::State& state) {
  EVP_PKEY_CTX* ctx = LibraryContext(EVP_PKEY_sign_init);
  for (auto _ : state)
    if (LibrarySignature(ctx).empty()) return Fail(state, "sign failed");
  EVP_PKEY_CTX_free(ctx);
  state.SetItemsProcessed(state.iterations());
}

void LibraryVerify(benchmark::State& state) {
  EVP_PKEY_CTX* sign = LibraryContext(EVP_PKEY_sign_init);
  const Bytes sig = LibrarySignature(sign);
  EVP_PKEY_CTX_free(sign);
  EVP_PKEY_CTX* ctx = LibraryContext(EVP_PKEY_verify_init);
  for (auto _ : state)
    if (EVP_PKEY_verify(ctx, sig.data(), sig.size(), Key().digest, 32) != 1)
      return Fail(state, "verify failed");
  EVP_PKEY_CTX_free(ctx);
  state.SetItemsProcessed(state.iterations());
}

Bytes LibraryCipherText(EVP_PKEY_CTX* ctx) {
  const Bytes& m = Key().message;
  Bytes out(m.size() + 128);
  size_t len = out.size();
  if (EVP_PKEY_encrypt(ctx, out.data(), &len, m.data(), m.size()) != 1)
    return {};
  out.resize(len);
  return out;
}

void LibraryEncrypt(benchmark::State& state) {
  EVP_PKEY_CTX* ctx = LibraryContext(EVP_PKEY_encrypt_init);
  for (auto _ : state)
    if (LibraryCipherText(ctx).empty()) return Fail(state, "encrypt failed");
  EVP_PKEY_CTX_free(ctx);
  state.SetItemsProcessed(state.iterations());
}

void LibraryDecrypt(benchmark::State& state) {
  EVP_PKEY_CTX* enc = LibraryContext(EVP_PKEY_encrypt_init);
  const Bytes in = LibraryCipherText(enc);
  EVP_PKEY_CTX_free(enc);
  EVP_PKEY_CTX* ctx = LibraryContext(EVP_PKEY_decrypt_init);
  Bytes out(in.size());
  for (auto _ : state) {
    size_t len = out.size();
    if (EVP_PKEY_decrypt(ctx, out.data(), &len, in.data(), in.size()) != 1)
      return Fail(state, "decrypt failed");
  }
  EVP_PKEY_CTX_free(ctx);
  state.SetItemsProcessed(state.iterations());
}

// The argument is the size of the signed digest or encrypted message.
BENCHMARK(OurSign)->Name("sm2_sign/ours/32");
BENCHMARK(LibrarySign)->Name("sm2_sign/library/32");
BENCHMARK(OurVerify)->Name("sm2_verify/ours/32");
BENCHMARK(LibraryVerify)->Name("sm2_verify/library/32");
BENCHMARK(OurSign32)->Name("sm2_sign_bytes/ours/32");
BENCHMARK(LibrarySign)->Name("sm2_sign_bytes/library/32");
BENCHMARK(OurVerify32)->Name("sm2_verify_bytes/ours/32");
BENCHMARK(LibraryVerify)->Name("sm2_verify_bytes/library/32");
BENCHMARK(OurEncrypt)->Name("sm2_encrypt/ours/32");
BENCHMARK(LibraryEncrypt)->Name("sm2_encrypt/library/32");
BENCHMARK(OurDecrypt)->Name("sm2_decrypt/ours/32");
BENCHMARK(LibraryDecrypt)->Name("sm2_decrypt/library/32");
BENCHMARK(OurGroupNew)->Name("sm2_group_new");

}  // namespace
