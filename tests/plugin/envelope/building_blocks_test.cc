/*
 * Checks the cryptographic pieces one by one: RSA encryption and verification, hex signatures,
 * digests, random bytes and symmetric ciphers. Results are compared with OpenSSL, reached through
 * the helpers in the test namespace, or with known digests, so a mistake shared by both directions
 * of the code cannot pass unnoticed. Refusals are checked beside them, together with the rule that
 * a refused call leaves its output buffer unset. Tests that need a fixture private key skip
 * themselves unless the build uses the test keys.
 */
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "envelope/digest.h"
#include "envelope/random.h"
#include "envelope/rsa.h"
#include "envelope/signature.h"
#include "envelope/symmetric_cipher.h"
#include "gm/sm_objects.h"
#include "keys/builtin_keys.h"
#include "peer.h"
#include "result_codes.h"
#include "vector_file.h"

namespace vorn {
namespace {

using test::Bytes;

// Copies the buffer's used length, not its capacity, so the result stays valid after the buffer is
// gone.
Bytes Of(const WipingBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.length()); }

Bytes RsaKey() { return test::FromBase64(kRsaPublicKey); }

TEST(RsaPublicEncrypt, Pkcs1DecryptsWithLibraryUpToItsLimit) {
  // The fixture private key can decrypt only what was encrypted under its own public key, so a
  // build with other built-in keys cannot run this.
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  const test::UniquePkey priv = test::LoadFixturePrivateKey("rsa1024");
  const Bytes key = RsaKey();
  ASSERT_EQ(key.size(), 140u);
  // PKCS #1 v1.5 padding takes at least 11 bytes of the 128-byte modulus, which leaves 117 as the
  // longest input.
  for (int n : {1, 17, 117}) {
    const Bytes data(static_cast<size_t>(n), static_cast<unsigned char>(n));
    WipingBuffer cipher;
    ASSERT_EQ(RsaPublicEncrypt(key.data(), 140, data.data(), n, &cipher, kRsaPkcs1Padding), result::kOk);
    ASSERT_EQ(cipher.length(), 128);
    EXPECT_EQ(test::RsaDecrypt(priv.get(), Of(cipher), RSA_PKCS1_PADDING), data) << n;
  }
  // Without padding the input must fill all 128 bytes and be a number below the modulus. The
  // leading 0x01 ensures that, because a 1024-bit modulus has its top bit set.
  const Bytes record(128, 0x01);
  WipingBuffer cipher;
  ASSERT_EQ(RsaPublicEncrypt(key.data(), 140, record.data(), 128, &cipher, kRsaNoPadding), result::kOk);
  EXPECT_EQ(test::RsaDecrypt(priv.get(), Of(cipher), RSA_NO_PADDING), record);
}

TEST(RsaPublicEncrypt, Refusals) {
  const Bytes key = RsaKey();
  const Bytes data(118, 7);
  WipingBuffer out;
  // One byte over the limit of 117.
  EXPECT_EQ(RsaPublicEncrypt(key.data(), 140, data.data(), 118, &out, kRsaPkcs1Padding), result::kEncryptionFailed);
  // Unpadded input shorter than the modulus is refused rather than filled up.
  EXPECT_EQ(RsaPublicEncrypt(key.data(), 140, data.data(), 100, &out, kRsaNoPadding), result::kEncryptionFailed);
  // A length one byte short cuts off the encoded key, so it no longer decodes. The next case
  // passes bytes that are no key at all. Both differ in code from a null pointer or an empty
  // input, which are invalid arguments.
  EXPECT_EQ(RsaPublicEncrypt(key.data(), 139, data.data(), 10, &out, kRsaPkcs1Padding), result::kRsaKeyNotDecodable);
  EXPECT_EQ(RsaPublicEncrypt(data.data(), 100, data.data(), 10, &out, kRsaPkcs1Padding), result::kRsaKeyNotDecodable);
  EXPECT_EQ(RsaPublicEncrypt(nullptr, 140, data.data(), 10, &out, kRsaPkcs1Padding), result::kInvalidArgument);
  EXPECT_EQ(RsaPublicEncrypt(key.data(), 140, data.data(), 0, &out, kRsaPkcs1Padding), result::kInvalidArgument);
  EXPECT_EQ(RsaPublicEncrypt(key.data(), 140, data.data(), 10, nullptr, kRsaPkcs1Padding), result::kInvalidArgument);
  EXPECT_FALSE(out);
}

TEST(RsaVerifyDigest, AcceptsLibrarySignatureOnly) {
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  const test::UniquePkey priv = test::LoadFixturePrivateKey("rsa1024");
  const std::string message = "transfer 100 to account 42";
  const Bytes signature = test::RsaSign(priv.get(), Bytes(message.begin(), message.end()), EVP_sha1());
  ASSERT_EQ(signature.size(), 128u);
  const Bytes key = RsaKey();
  // Takes the message itself, not its digest; the hash named by the NID must be the one used for
  // signing, here SHA-1.
  const auto verify = [&](const std::string& m, const Bytes& s) {
    return RsaVerifyDigest(reinterpret_cast<const unsigned char*>(m.data()), static_cast<int>(m.size()), key.data(),
                           140, NID_sha1, s.data(), static_cast<int>(s.size()));
  };
  EXPECT_EQ(verify(message, signature), result::kOk);
  EXPECT_EQ(verify(message + "0", signature), result::kBadSignature);
  Bytes tampered = signature;
  // A single flipped bit keeps the length at 128 bytes, so the refusal comes from the signature
  // check and not from a size check.
  tampered[5] ^= 1;
  EXPECT_EQ(verify(message, tampered), result::kBadSignature);
}

// The signature covers the message's hexadecimal text itself; what comes
// out is the bytes the text decodes to.
TEST(VerifyHexSignature, SignsTheTextAndHandsOutItsBytes) {
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  const std::string message = "0A1B2C3D4E5F";
  const Bytes text(message.begin(), message.end());
  const test::UniquePkey sm2 = test::LoadFixturePrivateKey("sm2_test");
  const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
  // The function takes message, signature and key all as hexadecimal text, so the decoded keys are
  // turned into hex again.
  const std::string sm2_key = test::BytesToHex(test::FromBase64(kSm2TestPublicKey));
  const std::string rsa_key = test::BytesToHex(RsaKey());
  const std::string sm2_signature = test::BytesToHex(test::Sm2Sign(sm2.get(), text));
  const std::string rsa_signature = test::BytesToHex(test::RsaSign(rsa.get(), text, EVP_sha256()));
  // The members are references, which is fine only because the strings they name are locals that
  // outlive the table. Type 1 selects SM2 and type 0 RSA.
  const struct {
    const std::string& signature;
    const std::string& key;
    int type;
  } valid[] = {{sm2_signature, sm2_key, 1}, {rsa_signature, rsa_key, 0}};
  for (const auto& c : valid) {
    WipingBuffer out;
    ASSERT_EQ(VerifyHexSignature(message.c_str(), c.signature.c_str(), c.key.c_str(), c.type, NID_sha256, &out),
              result::kOk) << c.type;
    EXPECT_EQ(Of(out), (Bytes{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
  }

  // Only the last digit differs, so the text is still valid hexadecimal and just the signature can
  // fail.
  const std::string other = "0A1B2C3D4E5E";
  // Two hex digits are one byte, so this leaves 63 of the SM2 key's 64 bytes.
  const std::string short_key = sm2_key.substr(2);
  const struct {
    const char* label;
    const std::string& message;
    const std::string& signature;
    const std::string& key;
    int type;
    int nid;
    int32_t code;
  } refused[] = {
      {"RSA, another message", other, rsa_signature, rsa_key, 0, NID_sha256, result::kBadSignature},
      {"RSA, another digest", message, rsa_signature, rsa_key, 0, NID_sha1, result::kBadSignature},
      {"SM2 key of 63 bytes", message, sm2_signature, short_key, 1, 0, result::kInvalidArgument},
      {"type 2", message, rsa_signature, rsa_key, 2, NID_sha256, result::kInvalidArgument},
      {"not hexadecimal", message, rsa_signature, "XY", 0, NID_sha256, result::kInvalidArgument},
  };
  // The first two RSA cases are well formed and fail at the signature; the others are malformed
  // arguments and get the other code. In each case the message's bytes must not be handed out.
  for (const auto& c : refused) {
    WipingBuffer out;
    EXPECT_EQ(VerifyHexSignature(c.message.c_str(), c.signature.c_str(), c.key.c_str(), c.type, c.nid, &out),
              c.code) << c.label;
    EXPECT_FALSE(out) << c.label;
  }
  WipingBuffer out;
  // For SM2 the test fixes only that the wrong message fails, not which code it gives.
  EXPECT_NE(VerifyHexSignature(other.c_str(), sm2_signature.c_str(), sm2_key.c_str(), 1, 0, &out), result::kOk);
  EXPECT_FALSE(out);
  EXPECT_EQ(VerifyHexSignature(nullptr, "", "", 0, NID_sha1, &out), result::kInvalidArgument);
  EXPECT_EQ(VerifyHexSignature("", "", "", 0, NID_sha1, nullptr), result::kInvalidArgument);
}

TEST(ComputeDigest, KnownDigestsAndUnknownNid) {
  const std::string abc = "abc";
  const auto* data = reinterpret_cast<const unsigned char*>(abc.data());
  WipingBuffer digest;
  // The same buffer is reused below, so each call must replace both the bytes and the length: 20
  // bytes for SHA-1, then 32 for SM3.
  ASSERT_EQ(ComputeDigest(data, 3, NID_sha1, &digest), result::kOk);
  EXPECT_EQ(Of(digest), test::FromHex("a9993e364706816aba3e25717850c26c9cd0d89d"));
  ASSERT_EQ(ComputeDigest(data, 3, gm::sm_nid(gm::SmObject::sm3), &digest), result::kOk);
  EXPECT_EQ(Of(digest), test::FromHex("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"));
  for (auto [nid, size] : {std::pair{NID_md5, 16}, {NID_sha256, 32}, {NID_sha384, 48}, {NID_sha512, 64}}) {
    ASSERT_EQ(ComputeDigest(data, 3, nid, &digest), result::kOk);
    EXPECT_EQ(digest.length(), size);
  }
  // A fresh buffer is needed here, since the reused one already holds a digest and could not show
  // that the refusal wrote nothing.
  WipingBuffer untouched;
  EXPECT_EQ(ComputeDigest(data, 3, NID_sha224, &untouched), result::kUnknownDigest);
  EXPECT_FALSE(untouched);
}

TEST(GenerateRandom, ZeroBytesOnlyWhenAllowed) {
  // Uniform bytes would hold about 65536 / 256 = 256 zeros, so the first count would almost surely
  // expose a generator that let zeros through.
  Bytes buffer(1 << 16);
  ASSERT_EQ(GenerateRandom(buffer.data(), static_cast<unsigned>(buffer.size()), false), result::kOk);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 0);
  ASSERT_EQ(GenerateRandom(buffer.data(), static_cast<unsigned>(buffer.size()), true), result::kOk);
  // 65536 uniform bytes hold a zero with overwhelming probability.
  EXPECT_GT(std::count(buffer.begin(), buffer.end(), 0), 0);
  EXPECT_EQ(GenerateRandom(buffer.data(), 0, false), result::kInvalidArgument);
  // One more than the largest positive 32-bit int, so the length would not survive conversion to a
  // signed int.
  EXPECT_EQ(GenerateRandom(buffer.data(), 0x80000000u, false), result::kInvalidArgument);
  EXPECT_EQ(GenerateRandom(nullptr, 4, false), result::kInvalidArgument);
}

TEST(SymmetricEncrypt, TripleDesDecryptsWithLibrary) {
  const Bytes key(24, 0x5A), iv(8, 0xA5), data(20, 0x33);
  // 20 bytes are padded to the next multiple of the 8-byte block, which gives 24.
  WipingBuffer cipher;
  ASSERT_EQ(SymmetricEncrypt(NID_des_ede3_cbc, iv.data(), key.data(), 24, data.data(), 20, &cipher), result::kOk);
  ASSERT_EQ(cipher.length(), 24);
  const Bytes plain = test::CipherDecrypt(EVP_des_ede3_cbc(), key, iv, Of(cipher));
  EXPECT_EQ(plain, data);
}

// Without padding a whole block comes out as one block: the padded cipher
// text (checked against the library above) without its padding block.
TEST(SymmetricEncryptNoPadding, LeavesWholeBlocksAsTheyAre) {
  // 16 bytes are exactly two blocks, so padding adds a third block of its own and the padded text
  // has 24 bytes.
  const Bytes key(24, 0x5A), iv(8, 0xA5), data(16, 0x33);
  for (const int nid : {NID_des_ede3_cbc, NID_des_ede3_ecb}) {
    WipingBuffer padded, unpadded;
    ASSERT_EQ(SymmetricEncrypt(nid, iv.data(), key.data(), 24, data.data(), 16, &padded), result::kOk);
    ASSERT_EQ(SymmetricEncryptNoPadding(nid, iv.data(), key.data(), 24, data.data(), 16, &unpadded),
              result::kOk) << nid;
    ASSERT_EQ(padded.length(), 24);
    // In both CBC and ECB a block does not depend on what follows it, so the first 16 bytes must
    // agree whether or not a padding block comes after.
    EXPECT_EQ(Of(unpadded), Bytes(padded.data(), padded.data() + 16)) << nid;
  }
  WipingBuffer out;
  EXPECT_EQ(SymmetricEncryptNoPadding(NID_des_ede3_cbc, iv.data(), key.data(), 24, data.data(), 12, &out),
            result::kEncryptionFailed) << "a part block has no padding to fill it";
  // The key length must be 24; the cipher and the data are otherwise acceptable, so this checks
  // the length alone.
  EXPECT_EQ(SymmetricEncryptNoPadding(NID_des_ede3_cbc, iv.data(), key.data(), 16, data.data(), 16, &out),
            result::kInvalidArgument);
  EXPECT_EQ(SymmetricEncryptNoPadding(NID_aes_256_ecb, iv.data(), key.data(), 24, data.data(), 16, &out),
            result::kInvalidArgument);
  EXPECT_EQ(SymmetricEncryptNoPadding(NID_des_ede3_cbc, iv.data(), key.data(), 24, nullptr, 16, &out),
            result::kInvalidArgument);
  EXPECT_FALSE(out);
}

TEST(SymmetricEncrypt, AcceptsOnlyItsCiphersAndKeySizes) {
  const Bytes key(24, 1), iv(16, 2), data(16, 3);
  // Cases vary the cipher or the key length. Triple DES is refused with 16 bytes instead of 24,
  // AES-256 with 24 instead of 32, and SHA-1 is no cipher at all.
  const struct {
    int nid;
    int key_length;
  } refused[] = {
      {gm::sm_nid(gm::SmObject::sm4_cbc), 16},  // known to GetCipherByNid, refused here
      {NID_aes_256_ecb, 24},
      {NID_des_ede3_cbc, 16},
      {NID_rc4, 24},
      {NID_sha1, 24},
  };
  for (const auto& c : refused) {
    WipingBuffer out;
    EXPECT_EQ(SymmetricEncrypt(c.nid, iv.data(), key.data(), c.key_length, data.data(), 16, &out),
              result::kInvalidArgument) << c.nid;
  }
  const EVP_CIPHER* cipher = nullptr;
  // The lookup knows more ciphers than SymmetricEncrypt accepts, so finding a cipher there does
  // not mean it can be used for encryption here.
  EXPECT_EQ(GetCipherByNid(gm::sm_nid(gm::SmObject::sm4_cbc), &cipher), result::kOk);
  EXPECT_NE(cipher, nullptr);
  WipingBuffer out;
  EXPECT_EQ(SymmetricEncrypt(NID_des_ede3_cbc, iv.data(), key.data(), 24, data.data(), 0, &out), result::kInvalidArgument);
}

}  // namespace
}  // namespace vorn
