// Keys whose EC method belongs to an engine: who signs and verifies, the
// engine's SM2 decryption function, and the engine's extension fields.
#define OPENSSL_SUPPRESS_DEPRECATED  // ENGINE, EC_KEY_METHOD

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/engine.h>

#include "ext/engine_ext.h"
#include "ext/sm2_pkey.h"
#include "gm/sm2.h"
#include "pkey_test_util.h"

namespace ext::test {
namespace {

// An engine with the given id whose EC method is the library's ECDSA,
// counting the signatures it makes and checks.
class EcdsaEngine {
  using SignFn = int (*)(int, const unsigned char*, int, unsigned char*,
                         unsigned int*, const BIGNUM*, const BIGNUM*, EC_KEY*);
  using SignSetupFn = int (*)(EC_KEY*, BN_CTX*, BIGNUM**, BIGNUM**);
  using SignSigFn = ECDSA_SIG* (*)(const unsigned char*, int, const BIGNUM*,
                                   const BIGNUM*, EC_KEY*);
  using VerifyFn = int (*)(int, const unsigned char*, int, const unsigned char*,
                           int, EC_KEY*);
  using VerifySigFn = int (*)(const unsigned char*, int, const ECDSA_SIG*,
                              EC_KEY*);

 public:
  // Copies the library's EC method and swaps in a counting function for signing and one for
  // verifying; the setup and ECDSA_SIG variants stay as they were. The originals go into static
  // members, since the callbacks are plain function pointers with no object to look them up in.
  explicit EcdsaEngine(const char* id)
      : method_(EC_KEY_METHOD_new(EC_KEY_OpenSSL())), engine_(ENGINE_new()) {
    SignSetupFn sign_setup = nullptr;
    SignSigFn sign_sig = nullptr;
    VerifySigFn verify_sig = nullptr;
    EC_KEY_METHOD_get_sign(EC_KEY_OpenSSL(), &library_sign_, &sign_setup,
                           &sign_sig);
    EC_KEY_METHOD_get_verify(EC_KEY_OpenSSL(), &library_verify_, &verify_sig);
    EC_KEY_METHOD_set_sign(method_, CountingSign, sign_setup, sign_sig);
    EC_KEY_METHOD_set_verify(method_, CountingVerify, verify_sig);
    if (!ENGINE_set_id(engine_, id) || !ENGINE_set_name(engine_, id) ||
        !ENGINE_set_EC(engine_, method_))
      ADD_FAILURE() << "engine set-up failed";
    // The counters are shared by all instances, so each new engine restarts them and a test has to
    // read them before making another.
    signs = verifies = 0;
  }
  // ENGINE_set_EC stores the method pointer without copying it, so keys made with this engine must
  // be gone before the method is freed; declaring them after the engine in a test gives that
  // order.
  ~EcdsaEngine() {
    ENGINE_free(engine_);
    EC_KEY_METHOD_free(method_);
  }
  ENGINE* get() const { return engine_; }

  static int signs;
  static int verifies;

 private:
  static int CountingSign(int type, const unsigned char* dgst, int dlen,
                          unsigned char* sig, unsigned int* siglen,
                          const BIGNUM* kinv, const BIGNUM* r, EC_KEY* key) {
    ++signs;
    // Real ECDSA does the work, so the result is an ECDSA signature that an SM2 check turns down.
    return library_sign_(type, dgst, dlen, sig, siglen, kinv, r, key);
  }
  static int CountingVerify(int type, const unsigned char* dgst, int dlen,
                            const unsigned char* sig, int siglen, EC_KEY* key) {
    ++verifies;
    return library_verify_(type, dgst, dlen, sig, siglen, key);
  }

  static SignFn library_sign_;
  static VerifyFn library_verify_;

  EC_KEY_METHOD* method_;
  ENGINE* engine_;
};

int EcdsaEngine::signs = 0;
int EcdsaEngine::verifies = 0;
EcdsaEngine::SignFn EcdsaEngine::library_sign_ = nullptr;
EcdsaEngine::VerifyFn EcdsaEngine::library_verify_ = nullptr;

// An SM2 signature of `e` made by the national algorithms directly.
Bytes Sm2Signature(EC_KEY* key, const Bytes& e) {
  // Skips EVP_PKEY, so the engine's id has no say in who makes this signature and its counters do
  // not move.
  gm::test::Sig sig(gm::SM2_do_sign(gm::test::BnFromBytes(e).get(),
                                    EC_KEY_get0_private_key(key), Sm2Nid()));
  return DerOf(i2d_ECDSA_SIG, sig.get());
}

TEST(Sm2PkeyEngine, TheEnginesIdDecidesWhoSignsAndWhoVerifies) {
  const Bytes digest(32, 0x42);
  // Ids here that start with "openssl ecdsa" or "cavium" leave both operations to SM2, and those
  // starting with "pkcs11" hand over signing alone. The shorter "cav" and "openssl" show that part
  // of such a prefix does not count, so the engine does both.
  const struct {
    const char* id;
    bool engine_signs;
    bool engine_verifies;
  } cases[] = {
      {"openssl ecdsa", false, false},
      {"openssl ecdsa 2", false, false},
      {"cavium", false, false},
      {"cavium-nitrox", false, false},
      {"pkcs11", true, false},
      {"pkcs11-token", true, false},
      {"cav", true, true},
      {"openssl", true, true},
      {"hsm", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EcdsaEngine engine(c.id);
    EcKey ec_key = NewEcKey(Sm2Nid(), engine.get());
    Pkey key = Sm2KeyFrom(ec_key.get());

    Bytes sig;
    ASSERT_EQ(Sign(key.get(), digest, &sig), 1);
    // Sign calls EVP_PKEY_sign twice, for the size and for the signature, yet the engine's
    // function is expected to run once.
    EXPECT_EQ(EcdsaEngine::signs, c.engine_signs ? 1 : 0);
    // SM2 accepts the signature exactly when the engine did not make it.
    EXPECT_EQ(Sm2Accepts(key.get(), sig, digest, Sm2Nid()), !c.engine_signs);

    // The engine's ECDSA does not accept an SM2 signature; SM2 does.
    EXPECT_EQ(Verify(key.get(), Sm2Signature(ec_key.get(), digest), digest),
              c.engine_verifies ? 0 : 1);
    EXPECT_EQ(EcdsaEngine::verifies, c.engine_verifies ? 1 : 0);
  }
}

struct DecryptCall {
  EVP_PKEY_CTX* ctx;
  unsigned char* out;
  size_t* outlen;
  const unsigned char* in;
  size_t inlen;
};
// A global, because the callback's parameters have no room for a test object.
DecryptCall last_call;

int RecordingDecrypt(EVP_PKEY_CTX* ctx, unsigned char* out, size_t* outlen,
                     const unsigned char* in, size_t inlen) {
  last_call = {ctx, out, outlen, in, inlen};
  // 42 is not a usual EVP_PKEY_decrypt result, so seeing it in the caller shows the value passed
  // through unchanged.
  return 42;
}

TEST(Sm2PkeyEngine, AnEnginesSm2DecryptionFunctionDoesTheWholeJob) {
  EcdsaEngine engine("hsm");
  ASSERT_EQ(ENGINE_set_sm2_decrypt_function(engine.get(), RecordingDecrypt), 1);
  Pkey key = Sm2KeyFrom(NewEcKey(Sm2Nid(), engine.get()).get());
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  ASSERT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
  // Three bytes that are no SM2Cipher, so parsing them ahead of the engine's function would fail
  // the call.
  const Bytes in = {1, 2, 3};
  unsigned char out[8];
  size_t length = sizeof(out);
  EXPECT_EQ(EVP_PKEY_decrypt(ctx.get(), out, &length, in.data(), in.size()),
            42);
  EXPECT_EQ(last_call.ctx, ctx.get());
  EXPECT_EQ(last_call.out, out);
  EXPECT_EQ(last_call.outlen, &length);
  EXPECT_EQ(last_call.in, in.data());
  EXPECT_EQ(last_call.inlen, in.size());
}

// Distinct functions that are compared by address and never called.
void Marker2() {}
void Marker3() {}
void Marker4() {}

TEST(EngineExtensions, FieldsStartEmptyAndReturnWhatWasStored) {
  EcdsaEngine engine("fields");
  ENGINE* e = engine.get();
  EXPECT_EQ(ENGINE_get_sm2_decrypt_function(e), nullptr);
  EXPECT_EQ(ENGINE_get_ext_function2(e), nullptr);
  EXPECT_EQ(ENGINE_get_ext_function3(e), nullptr);
  EXPECT_EQ(ENGINE_get_ext_function4(e), nullptr);

  EXPECT_EQ(ENGINE_set_ext_function2(e, Marker2), 1);
  EXPECT_EQ(ENGINE_set_ext_function3(e, Marker3), 1);
  EXPECT_EQ(ENGINE_set_ext_function4(e, Marker4), 1);
  EXPECT_EQ(ENGINE_set_sm2_decrypt_function(e, RecordingDecrypt), 1);
  EXPECT_EQ(ENGINE_get_ext_function2(e), Marker2);
  EXPECT_EQ(ENGINE_get_ext_function3(e), Marker3);
  EXPECT_EQ(ENGINE_get_ext_function4(e), Marker4);
  EXPECT_EQ(ENGINE_get_sm2_decrypt_function(e), RecordingDecrypt);

  // Another engine has fields of its own.
  EcdsaEngine other("other");
  EXPECT_EQ(ENGINE_get_ext_function2(other.get()), nullptr);

  // A null engine is reported by 0 from the setter and null from the getter.
  EXPECT_EQ(ENGINE_set_ext_function2(nullptr, Marker2), 0);
  EXPECT_EQ(ENGINE_get_ext_function2(nullptr), nullptr);
}

TEST(EngineExtensions, TheTwoIntsStartAtMinusOne) {
  // Both point at state that outlives the test, so a is put back to -1 at the end; otherwise a
  // repeated run in the same process would fail the checks for -1.
  int* a = engine_get_ext_int_a();
  int* b = engine_get_ext_int_b();
  ASSERT_NE(a, b);
  EXPECT_EQ(*a, -1);
  EXPECT_EQ(*b, -1);
  *a = 7;
  EXPECT_EQ(*engine_get_ext_int_a(), 7);
  EXPECT_EQ(*b, -1);
  *a = -1;
}

}  // namespace
}  // namespace ext::test
