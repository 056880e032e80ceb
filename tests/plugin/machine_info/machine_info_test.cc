/*
 * Checks the gathered machine facts against machines made up for each case. A child process with
 * its own network and mounts runs a setup function, gathers there, and hands its text back to the
 * parent. Encrypted strings pass through EncryptedInfoIn and then Open, which decrypts them and
 * checks their layout; the unencrypted functions run through InChild. Where the child cannot be
 * isolated, the reason is stored and the test is skipped. Refused arguments are tested directly,
 * without a child.
 */
#include "machine_info/machine_info.h"

#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "isolated_child.h"
#include "keys/builtin_keys.h"
#include "peer.h"
#include "result_codes.h"

namespace vorn {
namespace {

using test::Bytes;

// The opened form of a record: byte 0 as the type, and the text from byte 2 on without its zero
// padding.
struct Record {
  int type;
  std::string text;
};

// Gathers and encrypts inside a child whose machine facts `setup` made.
std::string EncryptedInfoIn(const std::function<void()>& setup, unsigned type) {
  const test::ChildResult result = test::RunIsolated([&] {
    setup();
    WipingBuffer out;
    const int32_t code = GetEncryptedMachineInfo(kRsaPublicKey, type, &out);
    // A gtest expectation that fails in a child process is not counted in the parent, so a wrong
    // code is thrown instead.
    if (code != result::kOk) throw std::runtime_error("code " + std::to_string(code));
    return std::string(out.chars(), static_cast<size_t>(out.length()));
  });
  // The prefix lets one string carry both outcomes. It cannot be taken for a result, which begins
  // with hex digits.
  if (result.skipped) return "SKIP:" + result.output;
  EXPECT_FALSE(result.failed) << result.output;
  return result.output;
}

// Undoes the raw RSA with the fixture's private key and checks the record's
// layout and the plain suffix.
Record Open(const std::string& info) {
  // 256 hex digits for the 128-byte RSA block and four characters of suffix. ASSERT macros work
  // only in functions returning void, so a wrong size is reported here and then answered with an
  // empty record.
  EXPECT_EQ(info.size(), 260u) << info;
  if (info.size() != 260) return {};
  const test::UniquePkey key = test::LoadFixturePrivateKey("rsa1024");
  const Bytes record = test::RsaDecrypt(key.get(), test::FromHex(info.substr(0, 256)), RSA_NO_PADDING);
  EXPECT_EQ(record.size(), 128u);
  if (record.size() != 128) return {};
  const size_t length = record[1];
  EXPECT_LE(length, 100u);
  for (size_t i = 2 + length; i < 128; ++i) EXPECT_EQ(record[i], 0) << i;
  char suffix[16];
  std::snprintf(suffix, sizeof(suffix), "%02d%02zx", record[0], length);
  EXPECT_EQ(info.substr(256), suffix);
  return {record[0], std::string(record.begin() + 2, record.begin() + 2 + static_cast<long>(length))};
}

class MachineInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Open needs the private key that matches the built-in public key, and the fixture has it only
    // for the test key set.
    if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
    if (geteuid() != 0) GTEST_SKIP() << "namespaces and mounts need root";
  }

  // Returns the opened record, or skips the test where namespaces are refused.
  bool Gather(const std::function<void()>& setup, unsigned type, Record* record) {
    const std::string info = EncryptedInfoIn(setup, type);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (info.rfind("SKIP:", 0) == 0) {
      skip_reason_ = info.substr(5);
      return false;
    }
    *record = Open(info);
    return true;
  }
  // Runs `body` in a child with its own network and mounts; false (the test
  // is to be skipped) where namespaces are refused.
  bool InChild(const std::function<std::string()>& body, std::string* text) {
    const test::ChildResult result = test::RunIsolated(body);
    if (result.skipped) {
      skip_reason_ = result.output;
      return false;
    }
    EXPECT_FALSE(result.failed) << result.output;
    *text = result.output;
    return true;
  }
  // Set when Gather or InChild returns false, and read by the two macros below to tell why the
  // test was skipped.
  std::string skip_reason_;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. The preprocessor splits arguments at commas outside parentheses, so a body written in
// place may hold none, not even in a braced list.
#define IN_CHILD_OR_SKIP(body, text) \
  if (!InChild(body, &text)) GTEST_SKIP() << skip_reason_

#define GATHER_OR_SKIP(setup, type, record) \
  if (!Gather(setup, type, &record)) GTEST_SKIP() << skip_reason_

// A veth interface comes as a pair, here "v0" with "v0p". The tests give the peer no address, so
// it must not show up in any expected list.
void AddInterface(const std::string& name, const std::string& mac) {
  test::MustRun("ip link add " + name + " address " + mac + " type veth peer name " + name + "p");
}

TEST_F(MachineInfoTest, IpAddressesSkipLoopbackAndKeepOrder) {
  Record record;
  GATHER_OR_SKIP([] {
    AddInterface("v0", "02:11:22:33:44:55");
    test::MustRun("ip addr add 192.0.2.5/24 dev v0");
    // nodad skips duplicate address detection. The interface is left down, so the kernel adds no
    // link-local address that would lengthen the list.
    test::MustRun("ip -6 addr add 2001:db8::5/64 dev v0 nodad");
    test::MustRun("ip link set lo up");
  }, kMachineIp, record);
  EXPECT_EQ(record.type, 1);
  EXPECT_EQ(record.text, "192.0.2.5;2001:db8::5");
}

TEST_F(MachineInfoTest, NoAddressGivesEmptyText) {
  Record record;
  GATHER_OR_SKIP([] { test::MustRun("ip link set lo up"); }, kMachineIp, record);
  EXPECT_EQ(record.type, 1);
  EXPECT_EQ(record.text, "");
}

TEST_F(MachineInfoTest, LongListIsCutToOneHundredCharacters) {
  Record record;
  GATHER_OR_SKIP([] {
    AddInterface("v0", "02:11:22:33:44:55");
    // Ten addresses of 16 characters with nine separators make 169 characters. Each takes 17 with
    // its separator, so the cut at 100 falls inside the sixth address, after 85 characters for the
    // first five.
    for (int i = 10; i < 20; ++i)
      test::MustRun("ip -6 addr add 2001:db8:0:" + std::to_string(i) + "::1/64 dev v0 nodad");
  }, kMachineIp, record);
  ASSERT_EQ(record.text.size(), 100u);
  EXPECT_EQ(record.text.find("2001:db8:0:"), 0u);
}

// The colons of the addresses become hyphens. The loopback is up and has an IPv4 address too, yet
// it is not listed.
TEST_F(MachineInfoTest, MacAddressesOfIpv4Interfaces) {
  Record record;
  GATHER_OR_SKIP([] {
    test::MustRun("ip link set lo up");
    AddInterface("v0", "02:11:22:33:44:55");
    AddInterface("v1", "02:AA:BB:CC:DD:EE");
    test::MustRun("ip addr add 192.0.2.5/24 dev v0");
    test::MustRun("ip addr add 198.51.100.7/24 dev v1");
  }, kMachineMac, record);
  EXPECT_EQ(record.type, 2);
  EXPECT_EQ(record.text, "1||02-11-22-33-44-55;02-AA-BB-CC-DD-EE");
}

TEST_F(MachineInfoTest, OnlyLoopbackGivesPlaceholderMac) {
  Record record;
  GATHER_OR_SKIP([] {
    test::MustRun("ip link set lo up");
    AddInterface("v0", "02:11:22:33:44:55");  // no IPv4 address: not listed
  }, kMachineMac, record);
  // The placeholder stands alone, without the "1||" that precedes real addresses.
  EXPECT_EQ(record.text, "XX-XX-XX-XX-XX-XX");
}

// Net information of every best-only choice, one line each.
std::string NetInfoLines() {
  std::string lines;
  for (const int best_only : {0, 1, 2}) {
    // A call that returns kOk without writing would leave this word in the line.
    std::string text = "untouched";
    if (GetNetInfo(&text, best_only) != result::kOk) throw std::runtime_error("GetNetInfo failed");
    lines += text + "\n";
  }
  return lines;
}

// Each expected text has three lines, for best_only 0, 1 and 2. Only the value 1 narrows the list
// to one interface; 2 lists them all, as 0 does.
TEST_F(MachineInfoTest, NetInfoListsInterfacesOrOnlyTheBestRanked) {
  const struct {
    const char* label;
    bool second_up;
    const char* lines;
  } cases[] = {
      {"the interface that is up ranks first", true,
       "02:11:22:33:44:55|192.0.2.5;02:AA:BB:CC:DD:EE|198.51.100.7\n"
       "02:AA:BB:CC:DD:EE|198.51.100.7\n"
       "02:11:22:33:44:55|192.0.2.5;02:AA:BB:CC:DD:EE|198.51.100.7\n"},
      {"of equals the first stays", false,
       "02:11:22:33:44:55|192.0.2.5;02:AA:BB:CC:DD:EE|198.51.100.7\n"
       "02:11:22:33:44:55|192.0.2.5\n"
       "02:11:22:33:44:55|192.0.2.5;02:AA:BB:CC:DD:EE|198.51.100.7\n"},
  };
  // Each case gets a new child, so the interfaces of one never meet those of the next.
  for (const auto& c : cases) {
    std::string lines;
    IN_CHILD_OR_SKIP([&] {
      test::MustRun("ip link set lo up");
      AddInterface("v0", "02:11:22:33:44:55");
      AddInterface("v1", "02:AA:BB:CC:DD:EE");
      test::MustRun("ip addr add 192.0.2.5/24 dev v0");
      test::MustRun("ip addr add 198.51.100.7/24 dev v1");
      if (c.second_up) test::MustRun("ip link set v1 up");
      return NetInfoLines();
    }, lines);
    EXPECT_EQ(lines, c.lines) << c.label;
  }
  std::string lines;
  IN_CHILD_OR_SKIP([] {
    test::MustRun("ip link set lo up");
    return NetInfoLines();
  }, lines);
  EXPECT_EQ(lines, "\n\n\n") << "the loopback is not listed";
}

TEST_F(MachineInfoTest, HostProcessNameFromTheStatusFiles) {
  // The line prefix takes 6 of the 258 characters read, which leaves 252 letters. With "||#||#"
  // appended the text has 258 characters, and the cut to 255 leaves "||#" after the letters.
  const std::string long_line = "Name:\t" + std::string(300, 'a') + "\n";
  // The expected text is the name in upper case followed by two fields holding "#"; a missing name
  // becomes "#" as well. The parent's file counts only when the process's own name is the
  // helper's.
  const struct {
    const char* label;
    const char* own;     // nullptr: no status file
    const char* parent;  // nullptr: no status file
    std::string text;
  } cases[] = {
      {"own name", "Name:\tfirefox-esr\nUmask:\t0022\n", nullptr, "FIREFOX-ESR||#||#"},
      {"first word only", "Name:\tWeb Content\n", nullptr, "WEB||#||#"},
      {"no name", "Name:\n", nullptr, "#||#||#"},
      {"helper: the parent's name", "Name:\tVelquorineHost.\n", "Name:\tchromium\n", "CHROMIUM||#||#"},
      {"helper without a parent file", "Name:\tVelquorineHost.\n", nullptr, "untouched"},
      {"no own file", nullptr, "Name:\tchromium\n", "untouched"},
      // The line is read up to 258 characters and the text cut to 255.
      {"long name", long_line.c_str(), nullptr,
       std::string(252, 'A') + "||#"},
  };
  for (const auto& c : cases) {
    std::string text;
    IN_CHILD_OR_SKIP([&] {
      test::MountTmpfs("/proc");
      // The process ids are asked for inside the child, since it is the child that looks itself
      // up. The fresh mount hides the real /proc, so a status file exists only where a case
      // supplies one.
      for (const auto& [pid, content] : {std::pair{getpid(), c.own}, {getppid(), c.parent}}) {
        if (content == nullptr) continue;
        const std::string dir = "/proc/" + std::to_string(pid);
        mkdir(dir.c_str(), 0755);
        test::WriteFile(dir + "/status", content);
      }
      std::string name = "untouched";
      // Success is required even where no name can be found; the preset word then shows that the
      // output was left alone.
      if (GetHostProcessName(&name) != result::kOk) throw std::runtime_error("not 0");
      return name;
    }, text);
    EXPECT_EQ(text, c.text) << c.label;
  }
}

TEST_F(MachineInfoTest, BiosSerialFromDeviceFile) {
  // Blanks after "SN:" are skipped, but a newline at the end stays in the text. Without a usable
  // serial number, be it a missing file, a missing colon or the word none in the three spellings
  // listed, the same fixed text is expected.
  const struct {
    const char* content;  // nullptr: no file
    const char* text;
  } cases[] = {
      {nullptr, "8ZN8GJLN41D"},
      {"Vendor: X\nSN:  ABC123\n", "ABC123\n"},
      {"Vendor: X\nSN:ABC123", "ABC123"},
      {"Vendor: X\nSN: none\n", "8ZN8GJLN41D"},
      {"Vendor: X\nSN: None\n", "8ZN8GJLN41D"},
      {"Vendor: X\nSN: NONE\n", "8ZN8GJLN41D"},
      {"Vendor: X\nSN ABC123\n", "8ZN8GJLN41D"},
      // One line only: the reader stops at the end of the file.
      {"SN: ABC123\n", "8ZN8GJLN41D"},
  };
  for (const auto& c : cases) {
    Record record;
    GATHER_OR_SKIP([&] {
      // Hides the machine's own /opt, so that the case without a file holds everywhere.
      test::MountTmpfs("/opt");
      if (c.content == nullptr) return;
      mkdir("/opt/vorn", 0755);
      test::WriteFile("/opt/vorn/dev", c.content);
    }, kMachineBios, record);
    EXPECT_EQ(record.type, 3);
    EXPECT_EQ(record.text, c.text) << (c.content ? c.content : "(no file)");
  }
}

// A sysfs block tree and a by-id directory: one virtual loop device, one
// removable disk, one fixed disk sda.
void DiskFixture(const std::function<void()>& by_id_links) {
  test::MountTmpfs("/sys");
  test::MountTmpfs("/dev");
  // Parents stand before their children, because mkdir makes one level at a time.
  for (const char* dir : {"/sys/block", "/sys/devices", "/sys/devices/virtual", "/sys/devices/virtual/block",
                          "/sys/devices/virtual/block/loop0", "/sys/devices/pci0", "/sys/devices/pci0/block",
                          "/sys/devices/pci0/block/sda", "/sys/devices/pci0/block/sdb", "/dev/disk",
                          "/dev/disk/by-id"})
    mkdir(dir, 0755);
  // loop0 is marked as not removable, just like sda, so only its path under devices/virtual tells
  // the two apart.
  test::WriteFile("/sys/devices/virtual/block/loop0/removable", "0\n");
  test::WriteFile("/sys/devices/pci0/block/sdb/removable", "1\n");
  test::WriteFile("/sys/devices/pci0/block/sda/removable", "0\n");
  symlink("../devices/virtual/block/loop0", "/sys/block/loop0");
  symlink("../devices/pci0/block/sdb", "/sys/block/sdb");
  symlink("../devices/pci0/block/sda", "/sys/block/sda");
  // Comes last, because the links need the by-id directory made above.
  by_id_links();
}

TEST_F(MachineInfoTest, SystemDiskNameFromById) {
  Record record;
  GATHER_OR_SKIP([] {
    DiskFixture([] {
      // All links but the last are decoys: two name sda in forms that must be passed over, one
      // leads to a partition, and two lead to the other disks. No /dev/sda is made, so the links
      // dangle and only their text can name the disk.
      symlink("../../sda", "/dev/disk/by-id/wwn-0x5000c500a1b2c3d4");
      symlink("../../sda", "/dev/disk/by-id/nvme-nvme.8086-1234");
      symlink("../../sda1", "/dev/disk/by-id/ata-VORN_DISK_S3R14L-part1");
      symlink("../../sdb", "/dev/disk/by-id/usb-Stick_0001");
      symlink("../../loop0", "/dev/disk/by-id/loop-0");
      symlink("../../sda", "/dev/disk/by-id/ata-VORN_DISK_S3R14L");
    });
  }, kMachineDisk, record);
  EXPECT_EQ(record.type, 4);
  EXPECT_EQ(record.text, "ata-VORN_DISK_S3R14L");
}

// A disk without an acceptable name is no error: the record is still made, with length 0.
TEST_F(MachineInfoTest, OnlyWwnLinkGivesEmptyText) {
  Record record;
  GATHER_OR_SKIP([] {
    DiskFixture([] { symlink("../../sda", "/dev/disk/by-id/wwn-0x5000c500a1b2c3d4"); });
  }, kMachineDisk, record);
  EXPECT_EQ(record.text, "");
}

TEST_F(MachineInfoTest, SameMachineGivesSameString) {
  // Raw RSA adds no random padding, so equal records must encrypt to equal strings, even from two
  // separate children.
  const auto setup = [] { test::MustRun("ip link set lo up"); };
  const std::string first = EncryptedInfoIn(setup, kMachineMac);
  if (first.rfind("SKIP:", 0) == 0) GTEST_SKIP() << first;
  EXPECT_EQ(first, EncryptedInfoIn(setup, kMachineMac));
}

TEST(MachineInfo, RefusalsLeaveOutputUntouched) {
  // The values just below and just above the valid types 1 to 4.
  for (unsigned type : {0u, 5u}) {
    WipingBuffer out;
    EXPECT_EQ(GetEncryptedMachineInfo(kRsaPublicKey, type, &out), result::kInvalidArgument) << type;
    EXPECT_FALSE(out);
  }
  // Shared by all the calls below, so the one check at the end covers every refusal that was given
  // this buffer.
  WipingBuffer out;
  EXPECT_EQ(GetEncryptedMachineInfo(nullptr, kMachineIp, &out), result::kInvalidArgument);
  EXPECT_EQ(GetEncryptedMachineInfo(kRsaPublicKey, kMachineIp, nullptr), result::kInvalidArgument);
  EXPECT_EQ(GetEncryptedMachineInfo("", kMachineBios, &out), result::kBase64DecodingFailed);
  // Valid base64 for three zero bytes, so the refusal comes from the key decoder and not from the
  // step before it.
  EXPECT_EQ(GetEncryptedMachineInfo("AAAA", kMachineBios, &out), result::kRsaKeyNotDecodable);
  // A 512-bit key cannot take the 128-byte record without padding.
  const std::string small_key = "MEgCQQDnZqzdsSyyGj8ggwNnozbfXjx3QKF7WdmoOq6hLlbxUwPZ9I/ZL/i263Y6jpjhM6cjBnnVztA/3sBl8TVcYBwdAgMBAAE=";
  EXPECT_EQ(GetEncryptedMachineInfo(small_key.c_str(), kMachineBios, &out), result::kEncryptionFailed);
  EXPECT_FALSE(out);
}

}  // namespace
}  // namespace vorn
