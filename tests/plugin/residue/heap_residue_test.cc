// No freed block of the process may hold the typed password, its masked
// envelope block, its hidden value form or its wide-character form. The
// plug-in runs under the browser's multibyte locale, as here, where the C
// library's pattern matcher would keep a wide copy of the text it matches.
// This executable replaces free
// and realloc, so every block that the plug-in, the library or the host
// releases is searched just before it goes; at the end the whole heap
// (live and free chunks, every anonymous mapping) is searched as well,
// which also covers blocks that the C library frees internally.
#include <malloc.h>
#include <openssl/evp.h>
#include <wchar.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "browser_host.h"
#include "peer.h"

extern "C" void __libc_free(void*);
extern "C" void* __libc_malloc(size_t);

namespace {

struct Needle {
  unsigned char bytes[40];
  size_t length;
};

// Fixed storage: nothing here may allocate while free runs.
Needle g_needles[5];
size_t g_needle_count = 0;
bool g_watching = false;
size_t g_hits = 0;
thread_local bool g_in_hook = false;

bool Holds(const void* block, size_t size) {
  for (size_t i = 0; i < g_needle_count; ++i) {
    if (memmem(block, size, g_needles[i].bytes, g_needles[i].length) != nullptr) return true;
  }
  return false;
}

void Inspect(void* block) {
  if (!g_watching || g_in_hook || block == nullptr) return;
  g_in_hook = true;
  if (Holds(block, malloc_usable_size(block))) ++g_hits;
  g_in_hook = false;
}

}  // namespace

extern "C" void free(void* block) {
  Inspect(block);
  __libc_free(block);
}

extern "C" void* realloc(void* block, size_t size) {
  if (block == nullptr) return __libc_malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  void* moved = __libc_malloc(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
  free(block);
  return moved;
}

namespace vorn {
namespace {

using host::ScriptArg;

constexpr char kPassword[] = "Q7#vZp9!";
constexpr size_t kLength = sizeof(kPassword) - 1;
constexpr unsigned char kServerRandom[] = {0x5C, 0x11, 0xE2, 0x7A, 0x03, 0x99};

void AddNeedle(const unsigned char* bytes, size_t length) {
  Needle& needle = g_needles[g_needle_count++];
  std::memcpy(needle.bytes, bytes, length);
  needle.length = length;
}

// Every readable anonymous or heap mapping; the stack is not a freed block.
size_t HeapMappingsHolding() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields, name);
    name.erase(0, name.find_first_not_of(' '));
    if (perms[0] != 'r' || (!name.empty() && name != "[heap]")) continue;
    const size_t dash = range.find('-');
    ranges.emplace_back(std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16));
  }
  size_t found = 0;
  for (const auto& [begin, end] : ranges) found += Holds(reinterpret_cast<const void*>(begin), end - begin);
  return found;
}

TEST(HeapResidue, NoFreedBlockHoldsThePassword) {
  // The needles: the password, the masked value that "GetValue" encrypts
  // (with and without its length digits), the Base64 SHA-1 form and the
  // password as wide characters.
  AddNeedle(reinterpret_cast<const unsigned char*>(kPassword), kLength);
  unsigned char block[2 + kLength] = {'0', '0' + kLength};
  for (size_t i = 0; i < kLength; ++i) block[2 + i] = kPassword[i] ^ kServerRandom[i % sizeof(kServerRandom)];
  AddNeedle(block, sizeof(block));
  AddNeedle(block + 2, kLength);
  unsigned char sha1[20];
  EVP_Digest(kPassword, kLength, sha1, nullptr, EVP_sha1(), nullptr);
  unsigned char sha1_text[29];
  EVP_EncodeBlock(sha1_text, sha1, sizeof(sha1));
  AddNeedle(sha1_text, 28);
  wint_t wide[kLength];
  for (size_t i = 0; i < kLength; ++i) wide[i] = static_cast<unsigned char>(kPassword[i]);
  AddNeedle(reinterpret_cast<const unsigned char*>(wide), sizeof(wide));
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr) << "libc-bin brings the C.UTF-8 locale";

  const std::string server_random =
      test::ToBase64(test::Bytes(kServerRandom, kServerRandom + sizeof(kServerRandom)));
  std::string error;
  std::unique_ptr<host::BrowserHost> host = host::BrowserHost::Load(VORN_PLUGIN_PATH, &error);
  ASSERT_TRUE(host) << error;
  ASSERT_EQ(host->Initialize(), 0);
  g_watching = true;
  for (const char* cipher_type : {"0", "1"}) {
    for (const char* output_type : {"1", "2"}) {
      NPError created = 1;
      std::unique_ptr<host::Page> page = host->NewPage(
          {{"ObjectID", "pwd1"}, {"ServerRandom", server_random}, {"CipherType", cipher_type},
           {"KeyName", "test"}, {"OutputValueType", output_type}},
          &created);
      ASSERT_EQ(created, 0);
      for (size_t i = 0; i < kLength; ++i) {
        const char typed[2] = {kPassword[i], '\0'};
        ASSERT_TRUE(page->Invoke("SetInputChar", {ScriptArg::String(typed)}).ok());
      }
      ASSERT_EQ(page->Invoke("GetPasswordLength").value().value.intValue, static_cast<int32_t>(kLength));
      for (const char* method : {"GetVersion", "GetLengthIntensity", "GetComplexIntensity", "GetValue",
                                 "GetClientRandom", "GetPasswordHash", "GetPasswordStrength", "IsWeakPassword",
                                 "machineIP", "machineMAC", "machineBIO", "machineHARD"}) {
        page->Invoke(method);
      }
      ASSERT_FALSE(page->Invoke("GetValue").text().empty());
      ASSERT_TRUE(page->Invoke("SetInputChar", {ScriptArg::String("\b")}).ok());
      ASSERT_TRUE(page->Invoke("Clear").ok());
    }
  }
  host->Shutdown();
  host.reset();
  g_watching = false;
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(g_hits, 0u) << "freed blocks held the password or a form of it";
  EXPECT_EQ(HeapMappingsHolding(), 0u) << "the heap still holds the password or a form of it";
}

}  // namespace
}  // namespace vorn
