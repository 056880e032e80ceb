/*
 * Provides the tests' own cryptography on top of OpenSSL: loading keys, converting between text,
 * raw and DER forms, signing and decrypting. SM2 data passes between the raw fixed-width layout
 * and the DER that the library works with, through RawSm2ToDer before decryption and Sm2Sign after
 * signing. Most failures come back as empty bytes, so a caller has to tell them from a genuinely
 * empty result; a key that cannot be loaded throws instead.
 */
#include "peer.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <stdexcept>

namespace vorn::test {
namespace {

struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using UniquePkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Lengths below 128 take one byte, and longer ones a marker with the number of length bytes: 200
// becomes 81 C8 and 300 becomes 82 01 2C. Two length bytes are the limit, so n must stay below
// 65536.
void DerLength(size_t n, Bytes* out) {
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out->insert(out->end(), {0x81, static_cast<unsigned char>(n)});
  } else {
    out->insert(out->end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  }
}

void DerItem(unsigned char tag, const Bytes& content, Bytes* out) {
  out->push_back(tag);
  DerLength(content.size(), out);
  out->insert(out->end(), content.begin(), content.end());
}

// DER integers are signed and minimal. Leading zeros are dropped but the last byte is kept, so
// zero stays 00, and a zero is put in front when the top bit would make the number negative: 00 00
// 80 becomes 00 80. n must be at least 1.
Bytes DerPositiveInteger(const unsigned char* be, size_t n) {
  size_t skip = 0;
  while (skip + 1 < n && be[skip] == 0) ++skip;
  Bytes value;
  if (be[skip] & 0x80) value.push_back(0);
  value.insert(value.end(), be + skip, be + n);
  return value;
}

}  // namespace

bool BuiltWithTestKeys() { return VORN_KEYS_ARE_TEST_SET; }

std::string FixtureKeyPath(const std::string& name) { return std::string(VORN_TEST_KEYS_DIR) + "/" + name; }

UniquePkey LoadFixturePrivateKey(const std::string& name) {
  FILE* file = std::fopen(FixtureKeyPath(name + "_private.pem").c_str(), "r");
  if (file == nullptr) throw std::runtime_error("no fixture key " + name);
  UniquePkey key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  // Closed before the key is checked, so that the throw below does not leak the file.
  std::fclose(file);
  if (!key) throw std::runtime_error("fixture key " + name + " does not load");
  return key;
}

Bytes FromHex(const std::string& text) {
  Bytes bytes;
  // An odd last digit is ignored, and std::stoi throws on a pair that does not start with a
  // number.
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

Bytes FromBase64(const std::string& text) {
  Bytes bytes(text.size());
  const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return {};
  // EVP_DecodeBlock counts padding as zero bytes: "b2s=" decodes to 3 bytes, and one '=' brings
  // that down to the 2 of "ok".
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  bytes.resize(static_cast<size_t>(n) - padding);
  return bytes;
}

std::string ToBase64(const Bytes& bytes) {
  // The extra byte is for the terminating NUL that EVP_EncodeBlock writes; two bytes of input need
  // 5, and the resize leaves 4.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                  bytes.data(), static_cast<int>(bytes.size()))));
  return text;
}

// `padding` < 0 leaves the key type's own padding.
Bytes PkeyDecrypt(EVP_PKEY* key, const Bytes& cipher, int padding) {
  UniquePkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  size_t n = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      (padding >= 0 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1) ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &n, cipher.data(), cipher.size()) != 1)
    return {};
  // The first call yields only an upper bound for the plain text; the second sets n to the real
  // length, hence the resize afterwards.
  Bytes plain(n);
  if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &n, cipher.data(), cipher.size()) != 1) return {};
  plain.resize(n);
  return plain;
}

Bytes RsaDecrypt(EVP_PKEY* key, const Bytes& cipher, int padding) { return PkeyDecrypt(key, cipher, padding); }

Bytes Sm2DecryptDer(EVP_PKEY* key, const Bytes& der) { return PkeyDecrypt(key, der, -1); }

namespace {

// Signs in one call and returns the library's own encoding, which is DER for SM2. The buffer holds
// 256 bytes, enough for an RSA key of up to 2048 bits.
Bytes LibrarySign(EVP_PKEY* key, const Bytes& message, const EVP_MD* md, bool sm2) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
  // The identifier goes into the SM2 digest ahead of the message, so it must be set before
  // EVP_DigestSignInit.
  if (sm2) EVP_PKEY_CTX_set1_id(pctx, "1234567812345678", 16);
  EVP_MD_CTX_set_pkey_ctx(ctx, pctx);
  Bytes signature(256);
  size_t length = signature.size();
  const bool ok = EVP_DigestSignInit(ctx, nullptr, md, nullptr, key) == 1 &&
                  EVP_DigestSign(ctx, signature.data(), &length, message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  // EVP_MD_CTX_set_pkey_ctx does not pass on ownership, so the key context is freed separately.
  EVP_PKEY_CTX_free(pctx);
  if (!ok) return {};
  signature.resize(length);
  return signature;
}

}  // namespace

Bytes Sm2Sign(EVP_PKEY* key, const Bytes& message) {
  const Bytes der = LibrarySign(key, message, EVP_sm3(), true);
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sig == nullptr) return {};
  Bytes raw(64);
  // Padding to 32 bytes keeps r and s at fixed offsets even when a number has leading zeros, which
  // DER drops.
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + 32, 32);
  ECDSA_SIG_free(sig);
  return raw;
}

Bytes RsaSign(EVP_PKEY* key, const Bytes& message, const EVP_MD* md) {
  return LibrarySign(key, message, md, false);
}

Bytes CipherDecrypt(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& data) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The update step may write up to a block more than its input, so the buffer has room to spare.
  // With padding the last block is held back until the final call, and the length is the sum of
  // both.
  Bytes plain(data.size() + 32);
  int n = 0, f = 0;
  const bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data()) == 1 &&
                  EVP_DecryptUpdate(ctx, plain.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
                  EVP_DecryptFinal_ex(ctx, plain.data() + n, &f) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return {};
  plain.resize(static_cast<size_t>(n + f));
  return plain;
}

// Builds a SEQUENCE of two INTEGERs and two OCTET STRINGs. The first 96 bytes are the fixed part,
// and the rest, possibly nothing, is the cipher text. The content is built first because its
// length precedes it.
Bytes RawSm2ToDer(const Bytes& raw) {
  if (raw.size() < 96) return {};
  Bytes content;
  DerItem(0x02, DerPositiveInteger(raw.data(), 32), &content);
  DerItem(0x02, DerPositiveInteger(raw.data() + 32, 32), &content);
  DerItem(0x04, Bytes(raw.begin() + 64, raw.begin() + 96), &content);
  DerItem(0x04, Bytes(raw.begin() + 96, raw.end()), &content);
  Bytes der;
  DerItem(0x30, content, &der);
  return der;
}

std::string RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, n);
  // Output of a command that exits with an error is dropped, so partial text is not mistaken for a
  // result.
  return pclose(pipe) == 0 ? output : std::string();
}

}  // namespace vorn::test
