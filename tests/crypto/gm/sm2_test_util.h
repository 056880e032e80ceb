#ifndef VORN_TESTS_CRYPTO_GM_SM2_TEST_UTIL_H
#define VORN_TESTS_CRYPTO_GM_SM2_TEST_UTIL_H

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/gm/sm2/ossl_ptr.h"
#include "gm/sm_objects.h"
#include "vector_file.h"

namespace gm::test {

// The product's owning handles; every test number is cleared on release.
using Bn = sm2::BnPtr;
using Group = sm2::GroupPtr;
using Sig = sm2::SigPtr;

using Bytes = std::vector<uint8_t>;

Bn BnFromBytes(const Bytes& bytes);
Bn BnFromHex(const char* hex);
Bn BnCopy(const BIGNUM* bn);
// The 32-byte big-endian form of `bn`.
Bytes Bytes32(const BIGNUM* bn);
// The hexadecimal text of `bn`, for failure messages.
std::string Hex(const BIGNUM* bn);

inline int Sm2Nid() { return sm_nid(SmObject::ChinaSM2256); }
inline int Sm2TestNid() { return sm_nid(SmObject::ChinaSM2TEST256); }
// The NID of "ChinaSM2256", "ChinaSM2TEST256" or a curve's short name.
int CurveNid(const std::string& curve);
// Names the cases of a test parameterised by curve name.
inline std::string CurveName(
    const ::testing::TestParamInfo<const char*>& info) {
  return info.param;
}
// The stanzas of tests/vectors/sm2.txt with `key` set.
std::vector<vorn::test::Stanza> Sm2Vectors(const std::string& key);

// One entry of the error queue as OpenSSL 3.0 records an SM error.
struct ErrorEntry {
  int lib = 0;
  int reason = 0;
  std::string func;
  std::string data;
};
// Takes every entry off the thread's error queue, oldest first.
std::vector<ErrorEntry> DrainErrors();

// Scalars that meet the edges of multiplication windows, the order n (from
// 0 to n + 6) and long runs of equal bits, then eight drawn from a fixed
// seed; all below 2^256.
std::vector<Bn> EdgeScalars(const BIGNUM* n);

// A key pair on `curve_nid`, drawn with gm::SM2_generate_key_bn.
struct KeyPair {
  Bn d, x, y;
};
KeyPair GenerateKey(int curve_nid);

// A nonce source that hands out the given scalars in order, then fails.
struct FixedNonces {
  std::vector<Bn> ks;
  size_t next = 0;
  static int Source(BIGNUM* k, const BIGNUM* order, void* arg);
};

}  // namespace gm::test

#endif
