// Hexadecimal decoding and the round trip through the encoder.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoding/hex.h"
#include "result_codes.h"

// Decodes the input in both byte orders and encodes the bytes again in the same order, which must
// give back the text. A refusal is accepted only when the text holds something other than
// hexadecimal digits, so an empty text must decode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool reversed : {false, true}) {
    vorn::WipingBuffer bytes;
    const int32_t code = vorn::HexDecode(text.c_str(), &bytes, reversed);
    if (code != vorn::result::kOk) {
      if (text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
          text.find('\0') == std::string::npos)
        std::abort();
      continue;
    }
    vorn::WipingBuffer again;
    if (vorn::HexEncode(bytes.data(), bytes.length(), &again, reversed) != vorn::result::kOk) std::abort();
    const size_t digits = static_cast<size_t>(bytes.length()) * 2;
    // Letter case may change on the way, and only two digits per decoded byte are compared.
    if (again.length() != static_cast<int>(digits) || strncasecmp(again.chars(), text.c_str(), digits) != 0)
      std::abort();
  }
  return 0;
}
