// Base64 decoding of page text ("ServerRandom") and the round trip through
// every encoder form.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "encoding/base64.h"
#include "result_codes.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The flags shape only the encoding. The decoder is not told of them, so it must recognise each
// form by itself, and the predicted length needs only to be an upper bound.
void CheckRoundTrip(const unsigned char* bytes, int n, unsigned long flags) {
  vorn::WipingBuffer text;
  Check(vorn::Base64EncodeAlloc(bytes, n, &text, flags) == vorn::result::kOk);
  Check(text.length() <= vorn::Base64EncodedLength(n, flags));
  vorn::WipingBuffer back;
  Check(vorn::Base64DecodeAlloc(text.chars(), text.length(), &back) == vorn::result::kOk);
  Check(back.length() == n && std::memcmp(back.data(), bytes, static_cast<size_t>(n)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  const int n = static_cast<int>(size);
  const char* text = reinterpret_cast<const char*>(data);
  vorn::WipingBuffer decoded;
  // Arbitrary text must decode with kOk, so characters outside the alphabet are no error, and the
  // result may be empty but not longer than the text.
  Check(vorn::Base64DecodeAlloc(text, n, &decoded) == vorn::result::kOk);
  Check(decoded.length() <= n);
  int needed = 0;
  // Without an output buffer the call only reports the length, which must equal what the
  // allocating form produced.
  vorn::Base64Decode(text, n, nullptr, &needed);
  Check(needed == decoded.length());
  if (decoded.length() > 0) CheckRoundTrip(decoded.data(), decoded.length(), vorn::kBase64NoLineBreaks);
  // Here the input serves as raw bytes, and the two flags are tried singly, not combined.
  for (unsigned long flags : {0ul, vorn::kBase64NoPadding, vorn::kBase64NoLineBreaks})
    CheckRoundTrip(data, n, flags);
  return 0;
}
