// The scriptable methods' string arguments through the edit core: a
// "RestrictRegExp", the "SetInputChar" texts and a "ServerRandom" for
// "GetValue". Input: one byte of settings, then the three texts separated
// by newlines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "edit_core/password_edit_core.h"
#include "envelope/builtin_key.h"
#include "envelope/envelope.h"
#include "result_codes.h"

namespace {

// Runs one password edit core through a session: the limit and pattern are set before Init, the
// typed bytes go in one at a time, and GetValue is then asked for the value through the envelope
// callback. The settings byte picks the length limit and cipher type. A failed expectation aborts,
// which the fuzzer sees as a crash.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Without a further newline the field takes the rest and *pos stops at the size, so later fields
// come out empty instead of throwing: "ab\ncd" gives "ab" with *pos 3, then "cd" with *pos 5.
std::string NextField(const std::string& text, size_t* pos) {
  const size_t end = text.find('\n', *pos);
  std::string field = text.substr(*pos, end == std::string::npos ? std::string::npos : end - *pos);
  *pos = end == std::string::npos ? text.size() : end + 1;
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint8_t settings = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t pos = 0;
  const std::string pattern = NextField(rest, &pos);
  const std::string typed = NextField(rest, &pos);
  const std::string server_random = rest.substr(pos);

  vorn::CPasswordEditCore core;
  // Bit 0x80 gives -1, which skips the length check in the loop; otherwise the low six bits give 0
  // to 63. With 0x45 the limit is 5 and bit 0x40 selects cipher type 1.
  const int32_t max_length = (settings & 0x80) != 0 ? -1 : (settings & 0x3F);
  core.SetMaxLength(max_length);
  core.SetRestrictRegExp(pattern.c_str());
  core.Init(vorn::EditCoreInitRecord{});
  for (char c : typed) {
    const char text[2] = {c, '\0'};
    // Every byte must report kOk, even one typed past the limit; a NUL byte arrives as an empty
    // text.
    Check(core.SetInputChar(text) == vorn::result::kOk);
    Check(max_length < 0 || core.GetPasswordLength() <= max_length);
  }

  const int32_t cipher_type = (settings & 0x40) != 0 ? 1 : 0;
  vorn::WipingBuffer key;
  Check(vorn::DecodeBuiltinPublicKey(cipher_type, "test", &key) == vorn::result::kOk);
  vorn::EnvelopeContext context{cipher_type, server_random.c_str(), static_cast<int32_t>(server_random.size()),
                                key.data(), key.length()};
  vorn::WipingBuffer out;
  const int32_t code = core.GetValue(server_random.c_str(), static_cast<int32_t>(server_random.size()), 0, 1,
                                     cipher_type, nullptr, 0, &out, vorn::EnvelopeValueCallback, &context,
                                     nullptr, nullptr, 0);
  // An empty password has exactly one permitted code; with a password, any failure code is
  // accepted and only success is checked further.
  if (core.GetPasswordLength() == 0) Check(code == vorn::result::kNoPassword);
  if (code == vorn::result::kOk) {
    Check(out.length() > 0 && out.chars()[out.length()] == '\0');
    if (cipher_type == 0) Check(out.length() == 256);
  }
  return 0;
}
