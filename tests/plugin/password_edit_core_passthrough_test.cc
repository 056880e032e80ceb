// Members of the edit core that nothing in the plug-in calls: those that
// hand their call on (to the buffer's signature checks, to the machine's net
// information, to the second event sink) and the buffer's removal.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "edit_core/password_edit_core.h"
#include "in_process_plugin.h"
#include "instance/plugin_instance.h"
#include "isolated_child.h"
#include "keys/builtin_keys.h"
#include "peer.h"
#include "result_codes.h"

namespace vorn {
namespace {

// The edit core of an element of a page in the linked-in plug-in, with the
// page's own event sink; the page events it fires are the browser's URL
// requests.
class InitialisedCore : public ::testing::Test {
 protected:
  void SetUp() override { page_ = plugin_.NewPage({{"ObjectID", "pwd1"}}); }
  CPasswordEditCore& core() {
    return static_cast<CPluginInstance*>(page_->npp()->pdata)->editCore();
  }
  size_t fired() { return plugin_.browser().url_requests().size(); }

  test::InProcessPlugin plugin_;
  std::unique_ptr<host::Page> page_;
};

TEST_F(InitialisedCore, SecondEventSinkFiresNothing) {
  core().FireSecondEvent(kKeyPressSuccess);
  EXPECT_EQ(fired(), 0u);
  core().SetInputChar("a");
  EXPECT_EQ(fired(), 1u) << "the first sink works";
}

TEST_F(InitialisedCore, SignatureChecksAreTheBuffers) {
  if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
  const test::Bytes message = {'o', 'k'};
  const std::string m64 = test::ToBase64(message);
  const std::string s64 = test::ToBase64(test::RsaSign(rsa.get(), message, EVP_sha1()));
  EXPECT_EQ(core().VerifySignatureBase64(m64.c_str(), s64.c_str(), kRsaPublicKey, kRsaPublicKey, 0),
            result::kOk);
  const std::string other = test::ToBase64({'n', 'o'});
  EXPECT_EQ(core().VerifySignatureBase64(other.c_str(), s64.c_str(), kRsaPublicKey, kRsaPublicKey, 0),
            result::kBadSignature);
  EXPECT_EQ(core().VerifySignatureHex("6F6B", "0G", "", "", 0), result::kInvalidArgument);

  CPasswordEditCore without_buffer;
  EXPECT_EQ(without_buffer.VerifySignatureBase64(m64.c_str(), s64.c_str(), kRsaPublicKey, kRsaPublicKey, 0),
            result::kNotReady);
  EXPECT_EQ(without_buffer.VerifySignatureHex("6F6B", "00", "00", "00", 0), result::kNotReady);
}

TEST_F(InitialisedCore, WithoutItsBufferAnswersAsBeforeInit) {
  core().SetInputChar("a");
  ASSERT_EQ(core().GetPasswordLength(), 1);
  core().DestroyProtectedBuffer();
  EXPECT_EQ(core().GetPasswordLength(), 0);
  int32_t weak = 7;
  EXPECT_EQ(core().IsWeakPassword(&weak), result::kNotReady);
  EXPECT_EQ(weak, 7);
  EXPECT_EQ(core().AddChars("b", 1), result::kNotReady);
  core().DestroyProtectedBuffer();  // a second time does nothing
  EXPECT_EQ(core().Clear(), result::kNotReady);
}

TEST(CPasswordEditCoreInfo, NetInfoSelectorAsksForEveryInterface) {
  if (geteuid() != 0) GTEST_SKIP() << "namespaces need root";
  constexpr const char* kBoth = "02:11:22:33:44:55|192.0.2.5;02:AA:BB:CC:DD:EE|198.51.100.7";
  const struct {
    const char* label;
    const char* selector;
    const char* text;
    uint64_t flag;
    const char* out;
  } cases[] = {
      {"NetInfo", "NetInfo", "x", 1, kBoth},
      {"only the first seven characters count", "NetInfoAll", "x", 2, kBoth},
      {"another selector", "netinfo", "x", 1, "untouched"},
      {"a shorter selector", "NetInf", "x", 1, "untouched"},
      {"an empty text", "NetInfo", "", 1, "untouched"},
      {"a flag of 0", "NetInfo", "x", 0, "untouched"},
  };
  for (const auto& c : cases) {
    const test::ChildResult result = test::RunIsolated([&] {
      // v1 ranks first: only a text with both tells that every interface
      // was asked for.
      test::MustRun("ip link add v0 address 02:11:22:33:44:55 type veth peer name v0p");
      test::MustRun("ip link add v1 address 02:AA:BB:CC:DD:EE type veth peer name v1p");
      test::MustRun("ip addr add 192.0.2.5/24 dev v0");
      test::MustRun("ip addr add 198.51.100.7/24 dev v1");
      test::MustRun("ip link set v1 up");
      CPasswordEditCore core;
      std::string out = "untouched";
      if (core.GetInfo(c.selector, c.text, &out, c.flag) != result::kOk) return std::string("not 0");
      return out;
    });
    if (result.skipped) GTEST_SKIP() << result.output;
    ASSERT_FALSE(result.failed) << result.output;
    EXPECT_EQ(result.output, c.out) << c.label;
  }
  CPasswordEditCore core;
  EXPECT_EQ(core.GetInfo(nullptr, "x", nullptr, 1), result::kOk);
}

}  // namespace
}  // namespace vorn
