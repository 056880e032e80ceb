#ifndef VORN_TESTS_SUPPORT_VECTOR_FILE_H
#define VORN_TESTS_SUPPORT_VECTOR_FILE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

// One stanza of a known-answer file: `Key = value` lines in file order.
class Stanza {
 public:
  Stanza(int first_line, std::vector<std::pair<std::string, std::string>> f)
      : first_line_(first_line), fields_(std::move(f)) {}

  bool Has(const std::string& key) const;
  // The value as written, with the quotes of a text value removed.
  std::string Text(const std::string& key) const;
  // A hex value (whitespace ignored, any case), or a quoted text's bytes.
  std::vector<uint8_t> Bytes(const std::string& key) const;
  // Where the stanza starts, for failure messages.
  int line() const { return first_line_; }

 private:
  const std::string& Raw(const std::string& key) const;

  int first_line_;
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Reads `name` from the test vector folder. Stanzas are separated by blank
// lines and `#` starts a comment line. Throws std::runtime_error when the
// file is missing or malformed.
std::vector<Stanza> ReadVectorFile(const std::string& name);

// Decodes hex text, ignoring whitespace; throws on an odd count or a non-hex
// character.
std::vector<uint8_t> HexToBytes(const std::string& hex);

// The bytes as uppercase hex text, two digits each.
std::string BytesToHex(const std::vector<uint8_t>& bytes);

}  // namespace vorn::test

#endif
