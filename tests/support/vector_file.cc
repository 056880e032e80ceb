/*
 * Turns known-answer text files into stanzas and decodes their values. ReadVectorFile splits lines
 * into key and value strings and closes a stanza at a blank line; the accessors of Stanza then
 * look a key up by scanning the fields in order. Values stay undecoded until asked for, so bad hex
 * throws at that access and not while the file is read.
 */
#include "vector_file.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

namespace vorn::test {
namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool IsQuoted(const std::string& v) {
  // The size check keeps a lone quote character from counting as both ends.
  return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<uint8_t> HexToBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  // -1 means that no digit is waiting. Whitespace leaves a waiting digit in place, so "4 a" still
  // gives 0x4A.
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int digit = HexDigit(c);
    if (digit < 0) throw std::runtime_error("not hex: " + hex);
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::runtime_error("odd hex length: " + hex);
  return out;
}

std::string BytesToHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 15]};
  return text;
}

const std::string& Stanza::Raw(const std::string& key) const {
  // With a repeated key the first one wins, since the scan stops there.
  for (const auto& [k, v] : fields_)
    if (k == key) return v;
  throw std::runtime_error("stanza at line " + std::to_string(first_line_) +
                           " has no " + key);
}

bool Stanza::Has(const std::string& key) const {
  for (const auto& field : fields_)
    if (field.first == key) return true;
  return false;
}

std::string Stanza::Text(const std::string& key) const {
  const std::string& v = Raw(key);
  return IsQuoted(v) ? v.substr(1, v.size() - 2) : v;
}

std::vector<uint8_t> Stanza::Bytes(const std::string& key) const {
  const std::string& v = Raw(key);
  if (!IsQuoted(v)) return HexToBytes(v);
  return std::vector<uint8_t>(v.begin() + 1, v.end() - 1);
}

std::vector<Stanza> ReadVectorFile(const std::string& name) {
  const std::string path = std::string(VORN_TEST_VECTORS_DIR) + "/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);

  std::vector<Stanza> stanzas;
  std::vector<std::pair<std::string, std::string>> fields;
  int first_line = 0;
  int line_no = 0;
  auto flush = [&] {
    if (!fields.empty()) stanzas.emplace_back(first_line, std::move(fields));
    // A moved-from vector has no guaranteed content, so it is emptied before the next stanza fills
    // it.
    fields.clear();
  };
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    const std::string text = Trim(line);
    if (text.empty()) {
      flush();
      continue;
    }
    // A comment line does not close the stanza, so it may stand between two fields.
    if (text[0] == '#') continue;
    // Splitting at the first '=' lets a value contain more of them: "k = a=b" yields "k" and
    // "a=b".
    const auto eq = text.find('=');
    if (eq == std::string::npos)
      throw std::runtime_error(path + ":" + std::to_string(line_no) +
                               ": expected Key = value");
    if (fields.empty()) first_line = line_no;
    fields.emplace_back(Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)));
  }
  // Closes a last stanza that no blank line follows.
  flush();
  return stanzas;
}

}  // namespace vorn::test
