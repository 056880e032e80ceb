#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "envelope/digest.h"
#include "envelope/random.h"
#include "envelope/rsa.h"
#include "envelope/symmetric_cipher.h"
#include "gm/sm_objects.h"
#include "keys/builtin_keys.h"
#include "peer.h"
#include "result_codes.h"

namespace vorn {
namespace {

using test::Bytes;

Bytes Of(const WipingBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.length()); }

Bytes RsaKey() { return test::FromBase64(kRsaPublicKey); }

TEST(RsaPublicEncrypt, Pkcs1DecryptsWithLibraryUpToItsLimit) {
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  const test::UniquePkey priv = test::LoadFixturePrivateKey("rsa1024");
  const Bytes key = RsaKey();
  ASSERT_EQ(key.size(), 140u);
  for (int n : {1, 17, 117}) {
    const Bytes data(static_cast<size_t>(n), static_cast<unsigned char>(n));
    WipingBuffer cipher;
    ASSERT_EQ(RsaPublicEncrypt(key.data(), 140, data.data(), n, &cipher, kRsaPkcs1Padding), result::kOk);
    ASSERT_EQ(cipher.length(), 128);
    EXPECT_EQ(test::RsaDecrypt(priv.get(), Of(cipher), RSA_PKCS1_PADDING), data) << n;
  }
  const Bytes record(128, 0x01);
  WipingBuffer cipher;
  ASSERT_EQ(RsaPublicEncrypt(key.data(), 140, record.data(), 128, &cipher, kRsaNoPadding), result::kOk);
  EXPECT_EQ(test::RsaDecrypt(priv.get(), Of(cipher), RSA_NO_PADDING), record);
}

TEST(RsaPublicEncrypt, Refusals) {
  const Bytes key = RsaKey();
  const Bytes data(118, 7);
  WipingBuffer out;
  EXPECT_EQ(RsaPublicEncrypt(key.data(), 140, data.data(), 118, &out, kRsaPkcs1Padding), result::kEncryptionFailed);
  EXPECT_EQ(RsaPublicEncrypt(key.data(), 140, data.data(), 100, &out, kRsaNoPadding), result::kEncryptionFailed);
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
  Bytes signature(128);
  size_t length = signature.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, priv.get()), 1);
  ASSERT_EQ(EVP_DigestSign(ctx, signature.data(), &length,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()), 1);
  EVP_MD_CTX_free(ctx);
  const Bytes key = RsaKey();
  const auto verify = [&](const std::string& m, const Bytes& s) {
    return RsaVerifyDigest(reinterpret_cast<const unsigned char*>(m.data()), static_cast<int>(m.size()), key.data(),
                           140, NID_sha1, s.data(), static_cast<int>(s.size()));
  };
  EXPECT_EQ(verify(message, signature), result::kOk);
  EXPECT_EQ(verify(message + "0", signature), result::kBadSignature);
  Bytes tampered = signature;
  tampered[5] ^= 1;
  EXPECT_EQ(verify(message, tampered), result::kBadSignature);
}

TEST(ComputeDigest, KnownDigestsAndUnknownNid) {
  const std::string abc = "abc";
  const auto* data = reinterpret_cast<const unsigned char*>(abc.data());
  WipingBuffer digest;
  ASSERT_EQ(ComputeDigest(data, 3, NID_sha1, &digest), result::kOk);
  EXPECT_EQ(Of(digest), test::FromHex("a9993e364706816aba3e25717850c26c9cd0d89d"));
  ASSERT_EQ(ComputeDigest(data, 3, gm::sm_nid(gm::SmObject::sm3), &digest), result::kOk);
  EXPECT_EQ(Of(digest), test::FromHex("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"));
  for (auto [nid, size] : {std::pair{NID_md5, 16}, {NID_sha256, 32}, {NID_sha384, 48}, {NID_sha512, 64}}) {
    ASSERT_EQ(ComputeDigest(data, 3, nid, &digest), result::kOk);
    EXPECT_EQ(digest.length(), size);
  }
  WipingBuffer untouched;
  EXPECT_EQ(ComputeDigest(data, 3, NID_sha224, &untouched), result::kUnknownDigest);
  EXPECT_FALSE(untouched);
}

TEST(GenerateRandom, ZeroBytesOnlyWhenAllowed) {
  Bytes buffer(1 << 16);
  ASSERT_EQ(GenerateRandom(buffer.data(), static_cast<unsigned>(buffer.size()), false), result::kOk);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 0);
  ASSERT_EQ(GenerateRandom(buffer.data(), static_cast<unsigned>(buffer.size()), true), result::kOk);
  // 65536 uniform bytes hold a zero with overwhelming probability.
  EXPECT_GT(std::count(buffer.begin(), buffer.end(), 0), 0);
  EXPECT_EQ(GenerateRandom(buffer.data(), 0, false), result::kInvalidArgument);
  EXPECT_EQ(GenerateRandom(buffer.data(), 0x80000000u, false), result::kInvalidArgument);
  EXPECT_EQ(GenerateRandom(nullptr, 4, false), result::kInvalidArgument);
}

TEST(SymmetricEncrypt, TripleDesDecryptsWithLibrary) {
  const Bytes key(24, 0x5A), iv(8, 0xA5), data(20, 0x33);
  WipingBuffer cipher;
  ASSERT_EQ(SymmetricEncrypt(NID_des_ede3_cbc, iv.data(), key.data(), 24, data.data(), 20, &cipher), result::kOk);
  ASSERT_EQ(cipher.length(), 24);
  const Bytes plain = test::CipherDecrypt(EVP_des_ede3_cbc(), key, iv, Of(cipher));
  EXPECT_EQ(plain, data);
}

TEST(SymmetricEncrypt, AcceptsOnlyItsCiphersAndKeySizes) {
  const Bytes key(24, 1), iv(16, 2), data(16, 3);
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
  EXPECT_EQ(GetCipherByNid(gm::sm_nid(gm::SmObject::sm4_cbc), &cipher), result::kOk);
  EXPECT_NE(cipher, nullptr);
  WipingBuffer out;
  EXPECT_EQ(SymmetricEncrypt(NID_des_ede3_cbc, iv.data(), key.data(), 24, data.data(), 0, &out), result::kInvalidArgument);
}

}  // namespace
}  // namespace vorn
