// A hostile page: an element with parameters of its choosing, then a run of
// method calls with any argument types and counts, the instance destroyed
// part-way and the calls going on after it, all through our NPAPI layer and
// the test host's in-process browser.
//
// Input: a 3-byte mask of the 23 parameters present; for each present one a
// length byte (values of up to 255 bytes) and the bytes; then calls, each an
// operation byte, an argument-count byte and the arguments (a type byte and
// its payload; a string is a length byte and the bytes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "module/plugin_module.h"
#include "page.h"

namespace {

using vorn::host::ScriptArg;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr const char* kParameters[] = {
    "MinLength",  "MaxLength",       "OutputValueType", "CipherType",     "CapsLockTip",   "ServerRandom",
    "IntensityRegExp", "RestrictRegExp", "BorderWidth", "BorderColor",    "BackgroundColor", "FontColor",
    "OnScreenKeyboard", "TextPrompt", "FontAttributes", "CursorOffset",   "ObjectID",      "ServerPublicKey",
    "ServerPublicKeySig", "PINPublicKey", "EncryptPublicKey", "EncryptMode", "KeyName",
};

// The 15 methods, a name the object does not have, and the page's other
// moves: the default method, destroying the instance, dropping the object.
constexpr const char* kMethods[] = {
    "GetVersion",        "Clear",          "SetInputChar",    "GetLengthIntensity", "GetComplexIntensity",
    "GetValue",          "GetClientRandom", "GetPasswordHash", "GetPasswordLength",  "GetPasswordStrength",
    "IsWeakPassword",    "machineIP",      "machineMAC",      "machineBIO",         "machineHARD",
    "NoSuchMethod",
};
constexpr size_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);
enum Move : size_t { kInvokeDefault = kMethodCount, kDestroy, kReleaseObject, kMoveCount };

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), end_(data + size) {}
  bool empty() const { return data_ == end_; }
  uint8_t Byte() { return empty() ? 0 : *data_++; }
  std::string Text() {
    const size_t length = std::min<size_t>(Byte(), static_cast<size_t>(end_ - data_));
    std::string text(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    return text;
  }
  template <typename T>
  T Value() {
    T value{};
    const size_t length = std::min(sizeof(T), static_cast<size_t>(end_ - data_));
    std::memcpy(&value, data_, length);
    data_ += length;
    return value;
  }

 private:
  const uint8_t* data_;
  const uint8_t* end_;
};

ScriptArg NextArg(Reader& in) {
  switch (in.Byte() % 6) {
    case 0:
      return ScriptArg::Void();
    case 1:
      return ScriptArg::Null();
    case 2:
      return ScriptArg::Bool((in.Byte() & 1) != 0);
    case 3:
      return ScriptArg::Int32(in.Value<int32_t>());
    case 4:
      return ScriptArg::Double(in.Value<double>());
    default:
      return ScriptArg::String(in.Text());
  }
}

void CheckResult(const std::string& method, const vorn::host::ScriptResult& result) {
  const NPVariant& value = result.value();
  if (method == "GetVersion") Check(result.ok() && value.type == NPVariantType_Int32 && value.value.intValue == 0x03010009);
  if (method == "SetInputChar") {
    Check(result.ok() && value.type == NPVariantType_Int32);
    const uint32_t code = static_cast<uint32_t>(value.value.intValue);
    Check(code == 0 || code == 0x80000008u || code == 0x80000002u);
  }
  if (method == "NoSuchMethod") Check(!result.ok() && value.type == NPVariantType_Void);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  Reader in(data, size);
  const uint32_t present = in.Byte() | in.Byte() << 8 | static_cast<uint32_t>(in.Byte()) << 16;
  vorn::host::ElementParams params;
  for (size_t i = 0; i < sizeof(kParameters) / sizeof(kParameters[0]); ++i) {
    if ((present >> i & 1) != 0) params.emplace_back(kParameters[i], in.Text());
  }

  vorn::host::Browser browser;
  const NPNetscapeFuncs table = browser.functions();
  NPPluginFuncs plugin{};
  Check(vorn::InitializeModule(&table, &plugin) == NPERR_NO_ERROR);
  {
    vorn::host::Page page(browser, plugin, params);
    Check(page.New() == NPERR_NO_ERROR);
    while (!in.empty()) {
      const size_t move = in.Byte() % kMoveCount;
      const size_t arg_count = in.Byte() % 4;
      std::vector<ScriptArg> args;
      for (size_t i = 0; i < arg_count; ++i) args.push_back(NextArg(in));
      if (move == kDestroy) {
        Check(page.Destroy() == NPERR_NO_ERROR);
      } else if (move == kReleaseObject) {
        page.ReleaseObject();
      } else if (move == kInvokeDefault) {
        page.InvokeDefault();
      } else {
        const bool alive = page.npp() != nullptr && page.Object() != nullptr;
        const vorn::host::ScriptResult result = page.Invoke(kMethods[move], args);
        // Once the instance or the page's reference is gone, calls fail and
        // do nothing else.
        if (alive) {
          CheckResult(kMethods[move], result);
        } else {
          Check(!result.ok() && result.value().type == NPVariantType_Void);
        }
      }
    }
  }
  Check(vorn::ShutdownModule() == NPERR_NO_ERROR);
  // Whatever the page did, the plug-in gave back every block and object of
  // the browser's and called nothing it should not.
  Check(browser.live_allocations() == 0 && browser.live_objects() == 0);
  Check(browser.unexpected_calls().empty() && browser.misuse().empty());
  return 0;
}
