/*
 * Formats calls, page events, steps and the final summary as JSON objects, built by joining
 * strings. The line functions rest on two helpers: JsonString quotes and escapes text, and
 * VariantJson renders an NPAPI value with its type. Line breaks inside text are escaped, so each
 * result stays on a single line; the caller adds the newline.
 */
#include "json_lines.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "utf8.h"

namespace vorn::host {
namespace {

// The cast gives negative numbers their two's complement digits: -1 becomes 0xFFFFFFFF.
std::string Hex32(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08" PRIX32,
                static_cast<uint32_t>(value));
  return text;
}

std::string Number(double value) {
  // JSON has no notation for infinity or NaN, so both are written as null.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // 17 significant digits are enough to read the same double back, at the price of 0.1 appearing
  // as 0.10000000000000001. The longest result, with sign and three-digit exponent, has 24
  // characters and fits the buffer.
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

const char* TypeName(NPVariantType type) {
  // Without a default label the compiler can warn about an enumerator that is not handled. A value
  // outside the enumeration falls through to "Unknown".
  switch (type) {
    case NPVariantType_Void: return "Void";
    case NPVariantType_Null: return "Null";
    case NPVariantType_Bool: return "Bool";
    case NPVariantType_Int32: return "Int32";
    case NPVariantType_Double: return "Double";
    case NPVariantType_String: return "String";
    case NPVariantType_Object: return "Object";
  }
  return "Unknown";
}

// The items must be finished JSON already; they are joined without quoting. No items give "[]".
std::string JsonList(const std::vector<std::string>& items) {
  std::string list = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) list += ",";
    list += items[i];
  }
  return list + "]";
}

std::string ArgJson(const ScriptArg& arg) {
  if (arg.type() == NPVariantType_String) {
    // String arguments appear by length in bytes, not by content: "abc" gives
    // {"type":"String","length":3}, and a character of two UTF-8 bytes counts as 2.
    return R"({"type":"String","length":)" + std::to_string(arg.text().size()) +
           "}";
  }
  return VariantJson(arg.ToVariant());
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (size_t pos = 0; pos < text.size();) {
    // Unsigned, because a plain char may be negative from 0x80 up and would then compare as less
    // than 0x20.
    const auto byte = static_cast<unsigned char>(text[pos]);
    const size_t length = Utf8SequenceLength(text, pos);
    // A length of 0 gives one replacement character and a step of one byte, so the loop moves on
    // and tries again at the next byte.
    if (length == 0) {
      quoted += "\\ufffd";
      ++pos;
      continue;
    }
    if (length > 1) {
      // JSON allows UTF-8 as it is, so longer sequences are copied whole.
      quoted.append(text.substr(pos, length));
    } else if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte == '\n') {
      quoted += "\\n";
    } else if (byte == '\t') {
      quoted += "\\t";
    } else if (byte == '\r') {
      quoted += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += static_cast<char>(byte);
    }
    pos += length;
  }
  return quoted + "\"";
}

// An Int32 of 255 gives {"type":"Int32","value":255,"hex":"0x000000FF"}. Void, Null and Object
// have no value key, only their type.
std::string VariantJson(const NPVariant& variant) {
  std::string json = R"({"type":")" + std::string(TypeName(variant.type)) +
                     "\"";
  switch (variant.type) {
    case NPVariantType_Bool:
      json += variant.value.boolValue ? R"(,"value":true)" : R"(,"value":false)";
      break;
    case NPVariantType_Int32:
      json += R"(,"value":)" + std::to_string(variant.value.intValue) +
              R"(,"hex":")" + Hex32(variant.value.intValue) + "\"";
      break;
    case NPVariantType_Double:
      json += R"(,"value":)" + Number(variant.value.doubleValue);
      break;
    case NPVariantType_String: {
      const NPString& text = variant.value.stringValue;
      json += R"(,"value":)" +
              JsonString(std::string_view(text.UTF8Characters, text.UTF8Length));
      break;
    }
    default:
      break;
  }
  return json + "}";
}

std::string CallLine(const std::string& method,
                     const std::vector<ScriptArg>& args,
                     const ScriptResult& result, std::string_view reason) {
  std::vector<std::string> argItems;
  for (const ScriptArg& arg : args) argItems.push_back(ArgJson(arg));
  std::string line = R"({"kind":"call","method":)" + JsonString(method) +
                     R"(,"args":)" + JsonList(argItems) + R"(,"ok":)" +
                     (result.ok() ? "true" : "false") + R"(,"result":)" +
                     VariantJson(result.value());
  // The key is left out when there is no reason, as for a call that succeeded.
  if (!reason.empty()) line += R"(,"reason":)" + JsonString(reason);
  return line + "}";
}

std::string ElementNotCreatedLine(std::string_view reason) {
  return R"({"kind":"element","created":false,"reason":)" +
         JsonString(reason) + "}";
}

std::string PageEventLine(const UrlRequest& request) {
  return R"({"kind":"pageEvent","url":)" + JsonString(request.url) +
         R"(,"target":)" + JsonString(request.target) + "}";
}

std::string StepLine(const char* step, NPError result) {
  return R"({"kind":"step","step":)" + JsonString(step) + R"(,"result":)" +
         std::to_string(result) + "}";
}

std::string SummaryLine(const Browser& browser) {
  std::vector<std::string> unexpected;
  // Both lists keep the order in which the browser recorded the entries, and each entry is quoted
  // here because JsonList does not do it.
  for (const std::string& slot : browser.unexpected_calls()) {
    unexpected.push_back(JsonString(slot));
  }
  std::vector<std::string> misuse;
  for (const std::string& problem : browser.misuse()) {
    misuse.push_back(JsonString(problem));
  }
  return R"({"kind":"summary","liveAllocations":)" +
         std::to_string(browser.live_allocations()) + R"(,"liveObjects":)" +
         std::to_string(browser.live_objects()) + R"(,"unexpectedCalls":)" +
         JsonList(unexpected) + R"(,"misuse":)" + JsonList(misuse) + "}";
}

}  // namespace vorn::host
