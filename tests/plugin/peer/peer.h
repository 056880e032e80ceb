#ifndef VORN_TESTS_PLUGIN_PEER_PEER_H
#define VORN_TESTS_PLUGIN_PEER_PEER_H

// The independent peer of the plug-in's tests: the installed library and the
// fixtures' private keys undo what the plug-in produced, without our code.

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

using Bytes = std::vector<unsigned char>;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using UniquePkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// True when the plug-in was built with the fixtures' key set, whose private
// keys the tests hold.
bool BuiltWithTestKeys();

// The path of a file in tests/fixtures/keys.
std::string FixtureKeyPath(const std::string& name);

// The fixture private keys: "sm2_test", "sm2_product", "rsa1024".
UniquePkey LoadFixturePrivateKey(const std::string& name);

Bytes FromHex(const std::string& text);
Bytes FromBase64(const std::string& text);
std::string ToBase64(const Bytes& bytes);

// Decryption with the library: RSA with the given padding, SM2 of the DER
// cipher text.
Bytes RsaDecrypt(EVP_PKEY* key, const Bytes& cipher, int padding);
Bytes Sm2DecryptDer(EVP_PKEY* key, const Bytes& der);

// Signatures made by the library: SM2 with SM3 and the default identifier,
// as r || s (32 bytes each), and RSA PKCS#1 v1.5 over the digest `md`. Empty
// when signing fails.
Bytes Sm2Sign(EVP_PKEY* key, const Bytes& message);
Bytes RsaSign(EVP_PKEY* key, const Bytes& message, const EVP_MD* md);

// Decryption of `data` with the library's `cipher` and its padding; empty
// when it fails.
Bytes CipherDecrypt(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& data);

// C1C3C2 (x1 || y1 || C3 || C2) to the DER SM2 cipher text that the library
// reads, encoded here by hand.
Bytes RawSm2ToDer(const Bytes& raw);

// Runs a command and returns its standard output; an empty text when it fails.
std::string RunCommand(const std::string& command);

}  // namespace vorn::test

#endif  // VORN_TESTS_PLUGIN_PEER_PEER_H
