// Keys we write in the SM2 form, turned by hand into the standard EC
// private-key structure, load in the installed `openssl ec` command with the
// same scalar and point.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <gtest/gtest.h>
#include <openssl/ec.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ec_key_fixtures.h"

namespace ext::test {
namespace {


// The SM2 form with its INTEGER scalar replaced by the 32-byte OCTET STRING
// of the standard structure; the other fields are kept as they are.
Bytes ToStockForm(const Bytes& sm2_form, const EC_KEY* key) {
  std::vector<Bytes> fields = SequenceElements(sm2_form);
  fields[1] = Tlv(V_ASN1_OCTET_STRING, Scalar32(key));
  Bytes content;
  for (const Bytes& field : fields) content = Cat({content, field});
  return Tlv(kSequenceTag, content);
}

std::string RunOpensslEc(const std::string& der_path) {
  const std::string command = std::string(VORN_OPENSSL) +
                              " ec -inform DER -in '" + der_path +
                              "' -noout -text -check 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof(chunk), pipe)) output.append(chunk, n);
  return pclose(pipe) == 0 ? output : "command failed:\n" + output;
}

// The bytes of the colon-separated hex block printed under `label`.
Bytes PrintedBlock(const std::string& text, const std::string& label) {
  std::istringstream lines(text);
  std::string line, hex;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (inside && (line.empty() || !std::isspace(static_cast<unsigned char>(line[0]))))
      break;
    if (inside) {
      for (char ch : line)
        if (std::isxdigit(static_cast<unsigned char>(ch))) hex += ch;
    }
    if (line == label) inside = true;
  }
  return Hex(hex);
}

struct PeerCase {
  const char* curve;
  bool explicit_parameters;
};

class Sm2PrivateKeyPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(Sm2PrivateKeyPeer, ConvertedByHandLoadsInOpensslEc) {
  const EcKeyPtr key = MakeKey(GetParam().curve, kTestScalar);
  if (GetParam().explicit_parameters)
    EC_KEY_set_asn1_flag(key.get(), OPENSSL_EC_EXPLICIT_CURVE);
  const Bytes stock = ToStockForm(Sm2Form(key.get()), key.get());

  const std::string path = ::testing::TempDir() + "ext_sm2_key_" +
                           GetParam().curve + ".der";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(stock.data()),
             static_cast<std::streamsize>(stock.size()));
  const std::string output = RunOpensslEc(path);
  std::remove(path.c_str());

  EXPECT_NE(output.find("EC Key valid."), std::string::npos) << output;
  Bytes printed_scalar = PrintedBlock(output, "priv:");
  // The command prints a leading zero byte when the top bit is set.
  if (printed_scalar.size() == 33 && printed_scalar[0] == 0)
    printed_scalar.erase(printed_scalar.begin());
  EXPECT_EQ(printed_scalar, Scalar32(key.get())) << output;
  EXPECT_EQ(PrintedBlock(output, "pub:"), PointOctets(key.get())) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Curves, Sm2PrivateKeyPeer,
    ::testing::Values(PeerCase{"ChinaSM2256", false},
                      PeerCase{"prime256v1", false},
                      // The command knows the test curve only by its
                      // parameters.
                      PeerCase{"ChinaSM2TEST256", true}),
    [](const auto& info) { return std::string(info.param.curve); });

}  // namespace
}  // namespace ext::test
