// The page's view: the built plug-in loaded by the test browser host, with
// every result undone by the installed library or the openssl command line.
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser_host.h"
#include "keys/builtin_keys.h"
#include "peer.h"

namespace vorn {
namespace {

using host::ElementParams;
using host::ScriptArg;
using test::Bytes;

// The event expected from a page whose ObjectID is "pwd1".
constexpr char kEvent[] = "javascript:KeyPressSuccess('pwd1')";

// mkstemp creates the file and fills in the X characters of the path in place. The caller has to
// remove the file.
std::string WriteTemp(const Bytes& bytes) {
  char path[] = "/tmp/vorn-page-XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  return path;
}

// The input goes through a file named after the other arguments. Error output is dropped, so a
// failed command shows only as missing output in the caller's checks.
std::string Openssl(const Bytes& input, const std::string& arguments) {
  const std::string path = WriteTemp(input);
  const std::string output = test::RunCommand("openssl " + arguments + " -in " + path + " 2>/dev/null");
  std::remove(path.c_str());
  return output;
}

// Drops the two length digits and applies the mask again, since XOR undoes itself. A short mask
// repeats: three mask bytes over seven characters are used in the order 0, 1, 2, 0, 1, 2, 0. The
// block must have at least two bytes, which callers check first.
Bytes Unmask(const Bytes& block, const Bytes& mask) {
  Bytes value(block.begin() + 2, block.end());
  for (size_t i = 0; i < value.size(); ++i) value[i] ^= mask[i % mask.size()];
  return value;
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    host_ = host::BrowserHost::Load(VORN_PLUGIN_PATH, &error);
    ASSERT_TRUE(host_) << error;
    ASSERT_EQ(host_->Initialize(), 0);
  }
  void TearDown() override {
    // The page goes before its host, and the shutdown comes after both the page and the check of
    // the recorded calls. The host is null when loading failed, because gtest runs TearDown even
    // then.
    page_.reset();
    if (host_) {
      EXPECT_TRUE(host_->browser().unexpected_calls().empty());
      host_->Shutdown();
    }
  }

  void Open(ElementParams params) {
    // Starts as an error, so a call that never sets it fails the check. The ASSERT leaves only
    // this helper, not the calling test.
    NPError error = 1;
    // If a page is already open, the new one is created before the assignment destroys the old
    // one.
    page_ = host_->NewPage(std::move(params), &error);
    ASSERT_EQ(error, 0);
  }

  // Types one byte; returns the number of page events it fired.
  size_t Type(char c) {
    const size_t before = events();
    const host::ScriptResult result = page_->Invoke("SetInputChar", {ScriptArg::String(std::string(1, c))});
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.value().type, NPVariantType_Int32);
    // The script result is 0 for a refused character too; only the event count and the length tell
    // the difference.
    EXPECT_EQ(result.value().value.intValue, 0);
    return events() - before;
  }
  size_t TypeAll(const std::string& text) {
    size_t fired = 0;
    for (char c : text) fired += Type(c);
    return fired;
  }
  // The list belongs to the browser and not to the page, so Type works with the difference between
  // two readings.
  size_t events() const { return host_->browser().url_requests().size(); }
  int32_t Length() { return page_->Invoke("GetPasswordLength").value().value.intValue; }

  std::string CallString(const std::string& method, bool expect_ok = true) {
    const host::ScriptResult result = page_->Invoke(method);
    // A failed call must still return a string, so the type is checked in both cases.
    EXPECT_EQ(result.ok(), expect_ok) << method;
    EXPECT_EQ(result.value().type, NPVariantType_String) << method;
    return result.text();
  }

  // Members are destroyed in reverse order, so the page declared below still finds its host.
  std::unique_ptr<host::BrowserHost> host_;
  std::unique_ptr<host::Page> page_;
};

TEST_F(PageTest, TypingFiresOneEventPerChange) {
  Open({{"ObjectID", "pwd1"}, {"MaxLength", "8"}});
  EXPECT_EQ(TypeAll("Abc123!"), 7u);
  for (const host::UrlRequest& request : host_->browser().url_requests()) {
    EXPECT_EQ(request.url, kEvent);
    EXPECT_EQ(request.target, "_self");
  }
  EXPECT_EQ(Type('x'), 1u) << "the eighth character";
  EXPECT_EQ(Type('y'), 0u) << "the ninth is refused";
  EXPECT_EQ(Length(), 8);
  EXPECT_EQ(Type('\b'), 1u);
  EXPECT_EQ(Length(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Type('\b'), 1u);
  EXPECT_EQ(Type('\b'), 0u) << "backspace on an empty field";
  EXPECT_EQ(Length(), 0);
}

// The length serves as the expected number of events as well: each accepted character fires one, a
// refused one none.
TEST_F(PageTest, InputPolicyAppliesToTheStoredText) {
  const struct {
    ElementParams params;
    std::string typed;
    int32_t length;
    const char* what;
  } cases[] = {
      {{{"MaxLength", "0"}}, "abc", 0, "maximum length 0 refuses everything"},
      {{{"MaxLength", "-1"}}, std::string(20, 'k'), 20, "a negative maximum sets no limit"},
      {{}, "a~", 2, "default pattern takes a and ~"},
      {{}, " \x7F", 0, "default pattern refuses 0x20 and 0x7F"},
      {{{"RestrictRegExp", ""}}, " \x80\xFF", 3, "no pattern lets 0x20 and high bytes through"},
      {{{"RestrictRegExp", "(["}}, "aZ9", 0, "a pattern that does not compile refuses everything"},
  };
  for (const auto& c : cases) {
    ElementParams params = c.params;
    params.emplace_back("ObjectID", "pwd1");
    Open(params);
    const size_t fired = TypeAll(c.typed);
    EXPECT_EQ(Length(), c.length) << c.what;
    EXPECT_EQ(fired, static_cast<size_t>(c.length)) << c.what;
    page_.reset();
  }
}

TEST_F(PageTest, RsaValueDecryptsToMaskedPassword) {
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  // Twelve bytes are longer than the password but shorter than the 28 characters of a base64 SHA-1
  // digest, so output type 2 also tests the repeating of the mask.
  const Bytes mask = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  for (const char* output_type : {"1", "2"}) {
    Open({{"ObjectID", "pwd1"}, {"ServerRandom", test::ToBase64(mask)}, {"OutputValueType", output_type}});
    TypeAll("Abc123!");
    const std::string hex = CallString("GetValue");
    ASSERT_EQ(hex.size(), 256u);
    const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
    const Bytes block = test::RsaDecrypt(rsa.get(), test::FromHex(hex), RSA_PKCS1_PADDING);
    ASSERT_GE(block.size(), 2u);
    const Bytes value = Unmask(block, mask);
    std::string expected = "Abc123!";
    if (std::string(output_type) == "2") {
      Bytes sha1(20);
      EVP_Digest(expected.data(), expected.size(), sha1.data(), nullptr, EVP_sha1(), nullptr);
      expected = test::ToBase64(sha1);
    }
    // The length is written as two decimal digits: 7 becomes "07" and 28 stays "28".
    EXPECT_EQ(std::string(block.begin(), block.begin() + 2), std::to_string(expected.size()).insert(0, expected.size() < 10 ? "0" : ""));
    EXPECT_EQ(std::string(value.begin(), value.end()), expected);
    page_.reset();
  }
}

TEST_F(PageTest, Sm2ValueDecryptsWithOpensslCommandLine) {
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  const Bytes mask = {0x11, 0x22, 0x33};
  Open({{"ObjectID", "pwd1"}, {"CipherType", "1"}, {"KeyName", "test"}, {"ServerRandom", test::ToBase64(mask)}});
  TypeAll("Abc123!");
  const Bytes der = test::FromHex(CallString("GetValue"));
  const std::string structure = Openssl(der, "asn1parse -inform DER");
  // An SM2 ciphertext holds a 32-byte SM3 digest and the encrypted bytes, which are as many as the
  // plain ones: two length digits and seven characters make 9.
  EXPECT_NE(structure.find("l=  32 prim: OCTET STRING"), std::string::npos) << structure;
  EXPECT_NE(structure.find("l=   9 prim: OCTET STRING"), std::string::npos) << structure;
  const std::string plain = Openssl(der, "pkeyutl -decrypt -inkey " + test::FixtureKeyPath("sm2_test_private.pem"));
  const Bytes block(plain.begin(), plain.end());
  ASSERT_EQ(block.size(), 9u);
  EXPECT_EQ(block[0], '0');
  EXPECT_EQ(block[1], '7');
  const Bytes value = Unmask(block, mask);
  EXPECT_EQ(std::string(value.begin(), value.end()), "Abc123!");
}

TEST_F(PageTest, ClientRandomInBothFormsStaysTheSame) {
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  Open({{"ObjectID", "pwd1"}, {"CipherType", "1"}, {"KeyName", "test"}});
  const std::string first = CallString("GetClientRandom");
  const std::string second = CallString("GetClientRandom");
  ASSERT_EQ(first.size(), 152u);
  // SM2 encryption draws a fresh random number for each call, so the two texts differ although
  // both must decrypt to the same 16 bytes.
  EXPECT_NE(first, second);
  const test::UniquePkey sm2 = test::LoadFixturePrivateKey("sm2_test");
  const Bytes random = test::Sm2DecryptDer(sm2.get(), test::RawSm2ToDer(test::FromBase64(first)));
  ASSERT_EQ(random.size(), 16u);
  EXPECT_EQ(test::Sm2DecryptDer(sm2.get(), test::RawSm2ToDer(test::FromBase64(second))), random);

  // Without CipherType the page uses RSA: 128 bytes make 172 base64 characters.
  Open({{"ObjectID", "pwd1"}});
  const std::string rsa_text = CallString("GetClientRandom");
  ASSERT_EQ(rsa_text.size(), 172u);
  const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
  const Bytes rsa_random = test::RsaDecrypt(rsa.get(), test::FromBase64(rsa_text), RSA_PKCS1_PADDING);
  ASSERT_EQ(rsa_random.size(), 16u);
  EXPECT_EQ(test::RsaDecrypt(rsa.get(), test::FromBase64(CallString("GetClientRandom")), RSA_PKCS1_PADDING), rsa_random);
  EXPECT_NE(rsa_random, random) << "each instance draws its own";
}

TEST_F(PageTest, PasswordHashMatchesOpensslDigest) {
  Open({{"ObjectID", "pwd1"}});
  TypeAll("Abc123!");
  const std::string hash = CallString("GetPasswordHash");
  char host[260] = {}, login[260] = {};
  gethostname(host, sizeof(host) - 1);
  // getlogin_r fails where the process has no login terminal; an empty name is then expected in
  // the hashed text.
  if (getlogin_r(login, sizeof(login) - 1) != 0) login[0] = '\0';
  // Each literal stands for two backslashes, so the hashed text has the form host\\login\\Abc123!.
  const std::string input = std::string(host) + "\\\\" + login + "\\\\Abc123!";
  const std::string path = WriteTemp(Bytes(input.begin(), input.end()));
  const std::string expected = test::RunCommand("openssl dgst -sha1 -binary " + path + " | base64");
  std::remove(path.c_str());
  ASSERT_EQ(hash.size(), 28u);
  // The base64 command ends its output with a newline, which the plug-in's 28 characters lack.
  EXPECT_EQ(hash + "\n", expected);
}

TEST_F(PageTest, FailedStringMethodsGiveEmptyStringAndFalse) {
  // "QUJD" is valid base64 for "ABC", so the cases that use it must fail for another reason. In
  // the last one all 100 characters are accepted, but their count needs three digits where the
  // length prefix has two.
  const struct {
    ElementParams params;
    const char* method;
  } cases[] = {
      {{{"CipherType", "1"}, {"ServerRandom", "QUJD"}}, "GetValue"},  // no KeyName
      {{{"CipherType", "1"}, {"KeyName", "prod"}}, "GetClientRandom"},
      {{{"OutputValueType", "3"}, {"ServerRandom", "QUJD"}}, "GetValue"},
      {{}, "GetValue"},  // no ServerRandom
      {{{"ServerRandom", "===="}}, "GetValue"},
      {{{"MaxLength", "200"}, {"ServerRandom", "QUJD"}}, "GetValue"},  // 100 characters
  };
  for (const auto& c : cases) {
    Open(c.params);
    TypeAll(std::string(100, 'p'));
    EXPECT_EQ(CallString(c.method, false), "") << c.method;
    page_.reset();
  }
  Open({});
  EXPECT_EQ(CallString("GetPasswordHash", false), "") << "no password";
}

TEST_F(PageTest, MachineStringDecryptsToItsRecord) {
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  Open({});
  const std::string info = CallString("machineBIO");
  ASSERT_EQ(info.size(), 260u);
  const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
  const Bytes record = test::RsaDecrypt(rsa.get(), test::FromHex(info.substr(0, 256)), RSA_NO_PADDING);
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(record[0], 3);
  // The text depends on the machine that runs the test, so only the type and length are compared.
  // A text of 11 characters, for example, gives the suffix "030b".
  EXPECT_EQ(info.substr(256, 2), "03");
  char length[3];
  std::snprintf(length, sizeof(length), "%02x", record[1]);
  EXPECT_EQ(info.substr(258), length);
}

}  // namespace
}  // namespace vorn
