// The installed library's own SM2, as the openssl command, against the SM2
// method: signatures and cipher text cross in both directions.
#include <gtest/gtest.h>

#include "ext/sm2_pkey.h"
#include "gm/sm3.h"
#include "peer.h"
#include "pkey_test_util.h"
#include "temp_dir.h"

namespace ext::test {
namespace {

// Starts with a space because it is appended to other arguments. The identifier goes into Z, so
// the command has to use the same one as our side, which sets none and relies on the default.
const std::string kDefaultId = " -pkeyopt distid:1234567812345678";

class Sm2PkeyPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = Pkey(
        EVP_PKEY_new_SM2(vorn::test::LoadFixturePrivateKey("sm2_test").get()));
    ASSERT_TRUE(key_);
    // Has to hold the same key pair as the fixture loaded above, since our side signs with one and
    // the command with the other.
    private_pem_ = vorn::test::FixtureKeyPath("sm2_test_private.pem");
    public_pem_ = dir_.Write("public.pem", PublicPem(key_.get()));
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    return dir_.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  Bytes Read(const std::string& name) {
    const std::string text = vorn::test::ReadFile(dir_.File(name));
    return Bytes(text.begin(), text.end());
  }
  std::string Openssl(const std::string& arguments) {
    // stderr is merged in, so the comparisons catch error messages too, and an empty result means
    // the command had nothing to report.
    return vorn::test::RunCommand("openssl " + arguments + " 2>&1");
  }

  vorn::test::TempDir dir_;
  Pkey key_;
  std::string private_pem_, public_pem_;
  const Bytes message_ = {'a', ' ', 'p', 'e', 'e', 'r', ' ', 'm', 's', 'g'};
};

TEST_F(Sm2PkeyPeer, OurDigestSignatureVerifiesWithTheCommand) {
  MdCtx ctx(EVP_MD_CTX_new());
  ASSERT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, gm::EVP_sm3(), nullptr,
                               key_.get()),
            1);
  size_t length = 0;
  ASSERT_EQ(EVP_DigestSign(ctx.get(), nullptr, &length, message_.data(),
                           message_.size()),
            1);
  // The query gives the maximum size; the resize after signing trims the buffer, as stray bytes
  // would end up in the signature file.
  Bytes sig(length);
  ASSERT_EQ(EVP_DigestSign(ctx.get(), sig.data(), &length, message_.data(),
                           message_.size()),
            1);
  sig.resize(length);
  // With -rawin the command gets the message itself and does the hashing, Z included, as
  // EVP_DigestSign does here.
  EXPECT_EQ(Openssl("pkeyutl -verify -rawin -digest sm3" + kDefaultId +
                    " -pubin -inkey " + public_pem_ + " -in " +
                    Write("m", message_) + " -sigfile " + Write("sig", sig)),
            "Signature Verified Successfully\n");
}

TEST_F(Sm2PkeyPeer, CommandsDigestSignatureVerifiesWithOurs) {
  ASSERT_EQ(Openssl("pkeyutl -sign -rawin -digest sm3" + kDefaultId +
                    " -inkey " + private_pem_ + " -in " + Write("m", message_) +
                    " -out " + dir_.File("sig")),
            "");
  const Bytes sig = Read("sig");
  MdCtx ctx(EVP_MD_CTX_new());
  ASSERT_EQ(EVP_DigestVerifyInit(ctx.get(), nullptr, gm::EVP_sm3(), nullptr,
                                 key_.get()),
            1);
  EXPECT_EQ(EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message_.data(),
                             message_.size()),
            1);
}

TEST_F(Sm2PkeyPeer, SignaturesOfARawDigestCrossBothWays) {
  // Without -rawin the 32 bytes are taken as the finished digest, so neither Z nor the identifier
  // plays a part.
  const Bytes digest(32, 0xD1);
  Bytes ours;
  ASSERT_EQ(Sign(key_.get(), digest, &ours), 1);
  EXPECT_EQ(
      Openssl("pkeyutl -verify -pubin -inkey " + public_pem_ + " -in " +
              Write("digest", digest) + " -sigfile " + Write("ours", ours)),
      "Signature Verified Successfully\n");

  // Signs the digest file written for the verification above, so that step has to come first.
  ASSERT_EQ(Openssl("pkeyutl -sign -inkey " + private_pem_ + " -in " +
                    dir_.File("digest") + " -out " + dir_.File("theirs")),
            "");
  EXPECT_EQ(Verify(key_.get(), Read("theirs"), digest), 1);
}

TEST_F(Sm2PkeyPeer, CipherTextCrossesBothWays) {
  Bytes ours;
  ASSERT_EQ(Encrypt(key_.get(), message_, &ours), 1);
  // The plain text comes back on stdout, so the command's output is the message itself, with no
  // newline added.
  EXPECT_EQ(Openssl("pkeyutl -decrypt -inkey " + private_pem_ + " -in " +
                    Write("ours", ours)),
            std::string(message_.begin(), message_.end()));

  ASSERT_EQ(Openssl("pkeyutl -encrypt -pubin -inkey " + public_pem_ + " -in " +
                    Write("m", message_) + " -out " + dir_.File("theirs")),
            "");
  Bytes back;
  ASSERT_EQ(Decrypt(key_.get(), Read("theirs"), &back), 1);
  EXPECT_EQ(back, message_);
}

}  // namespace
}  // namespace ext::test
