/*
 * Helpers that give the SM2 tests their numbers, keys, scalars and nonces, and read back what the
 * library reports. Bytes and hex text become owned big numbers here, and results return as 32-byte
 * strings, so tests can compare them with vector fields. Helpers that can't produce a value throw,
 * which ends the running test instead of letting it go on with a bad number. The error reader
 * empties the queue, so each check starts from a clean one.
 */
#include "sm2_test_util.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <random>
#include <stdexcept>

#include "gm/sm2.h"

namespace gm::test {

Bn BnFromBytes(const Bytes& bytes) {
  return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

Bn BnFromHex(const char* hex) {
  BIGNUM* bn = nullptr;
  // With a null target BN_hex2bn allocates the number itself, and the returned handle then owns
  // it.
  if (!BN_hex2bn(&bn, hex)) throw std::runtime_error("bad hex");
  return Bn(bn);
}

Bn BnCopy(const BIGNUM* bn) { return Bn(BN_dup(bn)); }

std::string Hex(const BIGNUM* bn) {
  char* hex = BN_bn2hex(bn);
  const std::string text = hex != nullptr ? hex : "?";
  OPENSSL_free(hex);
  return text;
}

Bytes Bytes32(const BIGNUM* bn) {
  Bytes out(32);
  // Padding goes on the left, so 1 becomes 31 zero bytes and then 01. A value of 2^256 or more
  // doesn't fit, and the call returns -1.
  if (BN_bn2binpad(bn, out.data(), 32) != 32)
    throw std::runtime_error("more than 32 bytes");
  return out;
}

int CurveNid(const std::string& curve) {
  if (curve == "ChinaSM2256") return Sm2Nid();
  if (curve == "ChinaSM2TEST256") return Sm2TestNid();
  return OBJ_sn2nid(curve.c_str());
}

std::vector<vorn::test::Stanza> Sm2Vectors(const std::string& key) {
  std::vector<vorn::test::Stanza> found;
  for (auto& stanza : vorn::test::ReadVectorFile("sm2.txt"))
    if (stanza.Has(key)) found.push_back(stanza);
  return found;
}

std::vector<ErrorEntry> DrainErrors() {
  std::vector<ErrorEntry> entries;
  const char* func = nullptr;
  const char* data = nullptr;
  int flags = 0;
  // A code of 0 means the queue is empty. The strings are copied into the entry because the queue
  // owns the originals.
  while (unsigned long code =
             ERR_get_error_all(nullptr, nullptr, &func, &data, &flags)) {
    ErrorEntry entry;
    entry.lib = ERR_GET_LIB(code);
    entry.reason = ERR_GET_REASON(code);
    entry.func = func ? func : "";
    // The data pointer is text only when the flag says so.
    entry.data = (flags & ERR_TXT_STRING) && data ? data : "";
    entries.push_back(entry);
  }
  return entries;
}

std::vector<Bn> EdgeScalars(const BIGNUM* n) {
  std::vector<Bn> scalars;
  for (const char* hex : {"0", "1", "2", "3", "6", "F", "10", "11", "1F", "20", "21", "FFFF"})
    scalars.push_back(BnFromHex(hex));
  for (long offset : {-6, -3, -2, -1, 0, 1, 6}) {
    Bn k = BnCopy(n);
    // The word functions take unsigned amounts, so an offset of -6 is negated and subtracted as 6.
    offset < 0 ? BN_sub_word(k.get(), -offset) : BN_add_word(k.get(), offset);
    scalars.push_back(std::move(k));
  }
  for (const char* hex :
       {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "8000000000000000000000000000000000000000000000000000000000000000",
        "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "100000000000000000000000000000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000000000000000000000000000",
        "FFFFFFFF000000000000000000000000000000000000000000000000FFFFFFFF",
        "5555555555555555555555555555555555555555555555555555555555555555",
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
        "8421084210842108421084210842108421084210842108421084210842108421"})
    scalars.push_back(BnFromHex(hex));
  // The fixed seed gives the same eight scalars on each run, so a failure can be repeated.
  std::mt19937_64 seeded(20240917);
  for (int i = 0; i < 8; ++i) {
    Bytes bytes(32);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(seeded());
    scalars.push_back(BnFromBytes(bytes));
  }
  return scalars;
}

KeyPair GenerateKey(int curve_nid) {
  KeyPair key{Bn(BN_new()), Bn(BN_new()), Bn(BN_new())};
  if (!SM2_generate_key_bn(key.d.get(), key.x.get(), key.y.get(), curve_nid))
    throw std::runtime_error("key generation failed");
  return key;
}

int FixedNonces::Source(BIGNUM* k, const BIGNUM* /*order*/, void* arg) {
  auto* nonces = static_cast<FixedNonces*>(arg);
  // Returning 0 reports a failed draw. The position persists between calls, so one object can
  // serve several signings.
  if (nonces->next == nonces->ks.size()) return 0;
  return BN_copy(k, nonces->ks[nonces->next++].get()) != nullptr;
}

}  // namespace gm::test
