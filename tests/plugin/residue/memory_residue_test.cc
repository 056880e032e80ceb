// Nothing of a password or of the secrets that protect it outlives its
// instance. After each NPP_Destroy, and again after NP_Shutdown with the
// library still loaded, every writable mapping of the process (heap,
// anonymous mappings, thread stacks, every library's data and bss) is read
// through /proc/self/mem and searched for every prefix of the typed
// password of four bytes or more, its other forms (the masked envelope
// block, the Base64 SHA-1 text, wide characters), the instances' key
// material raw, masked and derived (SM3-KDF key and IV), and their client
// randoms. The key material is captured by standing in for RAND_bytes.
//
// Every block freed while the instances live is searched too, just before it
// goes, since the allocator's own bookkeeping may overwrite part of a freed
// block before the mappings are read.
//
// The test's own copies of what it looks for live in one mapping of its own
// that the search skips, and whatever needs computing beyond a byte at a
// time (SM3, SHA-1) is computed in a child process, so the test leaves no
// trace of its own in the memory it searches.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wchar.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser_host.h"

namespace {

constexpr size_t kMaxNeedle = 64;
constexpr size_t kChunk = 1 << 20;

struct Needle {
  const char* label;
  size_t length;
  unsigned char bytes[kMaxNeedle];
};

struct RandCall {
  unsigned char* at;
  int length;
  unsigned char bytes[32];
};

// The mapping the search skips: what is looked for, the window the search
// reads through, and the RAND_bytes calls seen.
struct Reserved {
  Needle needles[64];
  size_t needle_count;
  unsigned char chunk[kChunk];
  RandCall calls[64];
  size_t call_count;
  bool capturing;
  // What freed blocks held, by needle.
  const char* freed_hits[64];
  size_t freed_hit_count;
};

bool g_watching_frees = false;
thread_local bool g_in_free_hook = false;

Reserved& Region() {
  static Reserved* region = [] {
    void* memory = mmap(nullptr, sizeof(Reserved), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) std::abort();
    return static_cast<Reserved*>(memory);
  }();
  return *region;
}

void InspectFreed(void* block) {
  if (!g_watching_frees || g_in_free_hook || block == nullptr) return;
  g_in_free_hook = true;
  Reserved& region = Region();
  const size_t size = malloc_usable_size(block);
  for (size_t i = 0; i < region.needle_count; ++i) {
    const Needle& needle = region.needles[i];
    if (memmem(block, size, needle.bytes, needle.length) != nullptr &&
        region.freed_hit_count < std::size(region.freed_hits)) {
      region.freed_hits[region.freed_hit_count++] = needle.label;
    }
  }
  g_in_free_hook = false;
}

}  // namespace

extern "C" void __libc_free(void*);
extern "C" void* __libc_malloc(size_t);

extern "C" __attribute__((visibility("default"))) void free(void* block) {
  InspectFreed(block);
  __libc_free(block);
}

extern "C" __attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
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

// The plug-in's random source: the real one, with each call noted while the
// test captures.
extern "C" __attribute__((visibility("default"))) int RAND_bytes(unsigned char* buffer, int length) {
  using RandFn = int (*)(unsigned char*, int);
  static const auto real = reinterpret_cast<RandFn>(dlsym(RTLD_NEXT, "RAND_bytes"));
  const int rc = real(buffer, length);
  Reserved& region = Region();
  if (rc == 1 && region.capturing && region.call_count < std::size(region.calls) && length <= 32) {
    RandCall& call = region.calls[region.call_count++];
    call.at = buffer;
    call.length = length;
    std::memcpy(call.bytes, buffer, static_cast<size_t>(length));
  }
  return rc;
}

namespace vorn {
namespace {

using host::ScriptArg;

// Printable and unlikely elsewhere; the "MaxLength" below admits it.
constexpr char kPassword[] = "~Qz7|#vK^Zp9";
constexpr size_t kLength = sizeof(kPassword) - 1;
constexpr size_t kShortestPrefix = 4;
constexpr unsigned char kServerRandom[16] = {0x5C, 0x11, 0xE2, 0x7A, 0x03, 0x99, 0x41, 0xB7,
                                             0x6D, 0xF0, 0x28, 0x8E, 0x17, 0xC4, 0x3B, 0x95};

Needle& NewNeedle(const char* label, size_t length) {
  Reserved& region = Region();
  if (region.needle_count == std::size(region.needles) || length > kMaxNeedle) std::abort();
  Needle& needle = region.needles[region.needle_count++];
  needle.label = label;
  needle.length = length;
  return needle;
}

void AddNeedle(const char* label, const unsigned char* bytes, size_t length) {
  std::memcpy(NewNeedle(label, length).bytes, bytes, length);
}

// Runs `compute` in a child, which writes `length` bytes to the descriptor
// it is given; they are read straight into a new needle.
template <typename Compute>
void AddComputedNeedle(const char* label, size_t length, Compute compute) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    _exit(compute(fds[1]) ? 0 : 1);
  }
  close(fds[1]);
  Needle& needle = NewNeedle(label, length);
  size_t got = 0;
  ssize_t n;
  while (got < length && (n = read(fds[0], needle.bytes + got, length - got)) > 0) got += static_cast<size_t>(n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == length) << label;
}

bool WriteAll(int fd, const unsigned char* bytes, size_t length) {
  return write(fd, bytes, length) == static_cast<ssize_t>(length);
}

// The password's forms: its shortest prefix (every longer one holds it), the
// block "GetValue" masks (length digits, then the text XOR the server
// random), the Base64 SHA-1 text and the text as wide characters.
void AddPasswordNeedles() {
  AddNeedle("password prefix", reinterpret_cast<const unsigned char*>(kPassword), kShortestPrefix);
  Needle& block = NewNeedle("masked envelope block", 2 + kLength);
  block.bytes[0] = '0' + kLength / 10;
  block.bytes[1] = '0' + kLength % 10;
  for (size_t i = 0; i < kLength; ++i) block.bytes[2 + i] = kPassword[i] ^ kServerRandom[i % sizeof(kServerRandom)];
  AddComputedNeedle("Base64 SHA-1 of the password", 28, [](int fd) {
    unsigned char digest[20];
    unsigned char text[29];
    EVP_Digest(kPassword, kLength, digest, nullptr, EVP_sha1(), nullptr);
    EVP_EncodeBlock(text, digest, sizeof(digest));
    return WriteAll(fd, text, 28);
  });
  Needle& wide = NewNeedle("password as wide characters", kShortestPrefix * sizeof(wint_t));
  for (size_t i = 0; i < kShortestPrefix; ++i) {
    const wint_t c = static_cast<unsigned char>(kPassword[i]);
    std::memcpy(wide.bytes + i * sizeof(wint_t), &c, sizeof(wint_t));
  }
}

// The 32 or 16 bytes a buffer asked for, with the single bytes it asked for
// again to replace zeros.
bool Reconstruct(size_t* next, int length, unsigned char* out) {
  Reserved& region = Region();
  while (*next < region.call_count && region.calls[*next].length != length) ++*next;
  if (*next == region.call_count) return false;
  const RandCall& whole = region.calls[(*next)++];
  std::memcpy(out, whole.bytes, static_cast<size_t>(length));
  for (; *next < region.call_count && region.calls[*next].length == 1; ++*next) {
    const RandCall& patch = region.calls[*next];
    const ptrdiff_t offset = patch.at - whole.at;
    if (offset >= 0 && offset < length) out[offset] = patch.bytes[0];
  }
  return true;
}

// What the instance just created drew: its key material in each form, and
// its client random.
void AddInstanceNeedles() {
  size_t next = 0;
  Needle& raw = NewNeedle("key material", 32);
  ASSERT_TRUE(Reconstruct(&next, 32, raw.bytes)) << "the buffer drew no key material";
  Needle& client = NewNeedle("client random", 16);
  ASSERT_TRUE(Reconstruct(&next, 16, client.bytes)) << "the buffer drew no client random";
  Needle& masked = NewNeedle("masked key", 32);
  const unsigned char mask = static_cast<unsigned char>((raw.bytes[0] | raw.bytes[31]) & raw.bytes[16]);
  for (size_t i = 0; i < 32; ++i) masked.bytes[i] = raw.bytes[i] ^ mask;
  // Halves too: the allocator may overwrite the start of a freed block.
  AddNeedle("key material, first half", raw.bytes, 16);
  AddNeedle("key material, second half", raw.bytes + 16, 16);
  AddNeedle("masked key, first half", masked.bytes, 16);
  AddNeedle("masked key, second half", masked.bytes + 16, 16);
  // SM3-KDF of the masked key: one block, SM3(masked key || 00000001); the
  // IV is its first half, the SM4 key its second.
  const unsigned char* masked_key = masked.bytes;
  for (const auto& [label, offset] : {std::pair{"derived IV", 0}, std::pair{"derived SM4 key", 16}}) {
    AddComputedNeedle(label, 16, [masked_key, offset = offset](int fd) {
      unsigned char input[36] = {};
      std::memcpy(input, masked_key, 32);
      input[35] = 1;
      unsigned char derived[32];
      return EVP_Digest(input, sizeof(input), derived, nullptr, EVP_sm3(), nullptr) == 1 &&
             WriteAll(fd, derived + offset, 16);
    });
  }
}

struct Mapping {
  uintptr_t begin;
  uintptr_t end;
  std::string name;
};

std::string FreedHits() {
  Reserved& region = Region();
  std::string hits;
  for (size_t i = 0; i < region.freed_hit_count; ++i) hits += std::string(region.freed_hits[i]) + "\n";
  return hits;
}

std::vector<Mapping> WritableMappings() {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields, name);
    name.erase(0, name.find_first_not_of(' '));
    if (perms.size() < 2 || perms[1] != 'w') continue;
    const size_t dash = range.find('-');
    mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                        std::stoull(range.substr(dash + 1), nullptr, 16), name.empty() ? "(anonymous)" : name});
  }
  return mappings;
}

// Searches [begin, end) of `mapping`; false when not all of it could be
// read.
bool SearchRange(int mem, const Mapping& mapping, uintptr_t begin, uintptr_t end, std::string* found,
                 std::vector<Mapping>* holding) {
  Reserved& region = Region();
  for (uintptr_t at = begin; at < end;) {
    const size_t want = std::min<uintptr_t>(kChunk, end - at);
    const ssize_t got = pread(mem, region.chunk, want, static_cast<off_t>(at));
    if (got <= 0) return false;
    for (size_t i = 0; i < region.needle_count; ++i) {
      const Needle& needle = region.needles[i];
      if (memmem(region.chunk, static_cast<size_t>(got), needle.bytes, needle.length) != nullptr) {
        *found += std::string(needle.label) + " in " + mapping.name + "\n";
        if (holding != nullptr) holding->push_back(mapping);
      }
    }
    if (at + static_cast<size_t>(got) >= end) return true;
    if (static_cast<size_t>(got) < want) return false;
    // The next window starts early enough to catch a needle across the
    // boundary.
    at += static_cast<size_t>(got) - (kMaxNeedle - 1);
  }
  return true;
}

// Every needle found, as "label in mapping" lines, and every mapping that
// could not be read in full, where a needle could hide; empty when there is
// neither. The mappings holding needles go to `*holding` when it is given.
// Only the test's own region is left out, not the rest of a mapping the
// system merged it into.
std::string Search(std::vector<Mapping>* holding = nullptr) {
  Reserved& region = Region();
  const auto skip_begin = reinterpret_cast<uintptr_t>(&region);
  const auto skip_end = skip_begin + sizeof(Reserved);
  const std::vector<Mapping> mappings = WritableMappings();
  if (mappings.empty()) return "no writable mapping is listed";
  const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) return "cannot open /proc/self/mem";
  std::string found;
  for (const Mapping& mapping : mappings) {
    bool read_all = true;
    if (skip_end <= mapping.begin || mapping.end <= skip_begin) {
      read_all = SearchRange(mem, mapping, mapping.begin, mapping.end, &found, holding);
    } else {
      if (mapping.begin < skip_begin) read_all &= SearchRange(mem, mapping, mapping.begin, skip_begin, &found, holding);
      if (skip_end < mapping.end) read_all &= SearchRange(mem, mapping, skip_end, mapping.end, &found, holding);
    }
    if (!read_all) found += "cannot read all of " + mapping.name + "\n";
  }
  close(mem);
  std::memset(region.chunk, 0, sizeof(region.chunk));
  return found;
}

// The search sees each kind of writable memory: a copy planted in the heap,
// an anonymous mapping, the stack and this program's data is found in each,
// and gone once wiped.
unsigned char g_static_copy[16] = {1};

TEST(MemoryResidue, SearchSeesEveryKindOfWritableMemory) {
  Reserved& region = Region();
  region.needle_count = 0;
  static constexpr unsigned char kCanary[] = {0xC3, 0x5A, 0x17, 0xE9, 0x88, 0x01, 0x7D, 0x42};
  AddNeedle("canary", kCanary, sizeof(kCanary));
  EXPECT_EQ(Search(), "");

  auto heap_block = std::make_unique<unsigned char[]>(64);
  volatile unsigned char* heap = heap_block.get();
  void* anonymous = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(anonymous, MAP_FAILED);
  volatile unsigned char stack_copy[sizeof(kCanary)];
  const auto plant = [&](bool wipe) {
    for (size_t i = 0; i < sizeof(kCanary); ++i) {
      const unsigned char byte = wipe ? 0 : kCanary[i];
      heap[i] = byte;
      static_cast<volatile unsigned char*>(anonymous)[i] = byte;
      stack_copy[i] = byte;
      static_cast<volatile unsigned char*>(g_static_copy)[i] = byte;
    }
  };
  plant(false);
  std::vector<Mapping> holding;
  const std::string found = Search(&holding);
  plant(true);
  // By address, not by name: under an emulator the heap has no name.
  const struct {
    const char* kind;
    const volatile void* copy;
  } copies[] = {{"heap", heap}, {"anonymous mapping", anonymous}, {"stack", stack_copy}, {"data", g_static_copy}};
  for (const auto& copy : copies) {
    const auto at = reinterpret_cast<uintptr_t>(copy.copy);
    bool seen = false;
    for (const Mapping& mapping : holding) seen |= mapping.begin <= at && at < mapping.end;
    EXPECT_TRUE(seen) << "the copy in the " << copy.kind << " was not found; found:\n" << found;
  }
  munmap(anonymous, 4096);
  EXPECT_EQ(Search(), "");
}

TEST(MemoryResidue, NothingOutlivesTheInstanceOrThePlugin) {
  Reserved& region = Region();
  region.needle_count = 0;
  AddPasswordNeedles();
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr) << "libc-bin brings the C.UTF-8 locale";

  std::string error;
  std::unique_ptr<host::BrowserHost> host = host::BrowserHost::Load(VORN_PLUGIN_PATH, &error);
  ASSERT_TRUE(host) << error;
  ASSERT_EQ(host->Initialize(), 0);
  region.freed_hit_count = 0;
  g_watching_frees = true;
  unsigned char server_random_text[25] = {};
  EVP_EncodeBlock(server_random_text, kServerRandom, sizeof(kServerRandom));
  const std::string server_random(reinterpret_cast<const char*>(server_random_text));
  for (const char* cipher_type : {"0", "1"}) {
    for (const char* output_type : {"1", "2"}) {
      const std::string label = std::string("cipher type ") + cipher_type + ", output type " + output_type;
      region.call_count = 0;
      region.capturing = true;
      NPError created = 1;
      std::unique_ptr<host::Page> page = host->NewPage(
          {{"ObjectID", "pwd1"}, {"ServerRandom", server_random}, {"CipherType", cipher_type},
           {"KeyName", "test"}, {"OutputValueType", output_type}, {"MaxLength", "16"}},
          &created);
      region.capturing = false;
      ASSERT_EQ(created, 0);
      AddInstanceNeedles();
      const auto type = [&](size_t i) {
        const char typed[2] = {kPassword[i], '\0'};
        ASSERT_TRUE(page->Invoke("SetInputChar", {ScriptArg::String(typed)}).ok());
      };
      for (size_t i = 0; i < kLength; ++i) type(i);
      ASSERT_TRUE(page->Invoke("SetInputChar", {ScriptArg::String("\b")}).ok());
      type(kLength - 1);
      ASSERT_EQ(page->Invoke("GetPasswordLength").value().value.intValue, static_cast<int32_t>(kLength));
      for (const char* method : {"GetVersion", "GetLengthIntensity", "GetComplexIntensity", "GetValue",
                                 "GetClientRandom", "GetPasswordHash", "GetPasswordStrength", "IsWeakPassword",
                                 "machineIP", "machineMAC", "machineBIO", "machineHARD"}) {
        page->Invoke(method);
      }
      ASSERT_FALSE(page->Invoke("GetValue").text().empty()) << label;
      ASSERT_TRUE(page->Invoke("Clear").ok());
      for (size_t i = 0; i < kShortestPrefix; ++i) type(i);
      ASSERT_EQ(page->Destroy(), 0);
      page.reset();
      EXPECT_EQ(Search(), "") << "after NPP_Destroy, " << label;
    }
  }
  ASSERT_EQ(host->Shutdown(), 0);
  EXPECT_EQ(Search(), "") << "after NP_Shutdown, the library still loaded";
  host.reset();
  g_watching_frees = false;
  EXPECT_EQ(FreedHits(), "") << "blocks were freed holding these";
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace vorn
