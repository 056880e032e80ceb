// EC_KEY, deprecated in 3.0, is the key object of these encodings.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ec_key_fixtures.h"

#include <openssl/bn.h>

#include <stdexcept>

#include "crypto/gm/sm2/ossl_ptr.h"
#include "crypto/gm/sm2/sm2_group.h"
#include "ext/sm2_private_key.h"
#include "sm2_test_util.h"

namespace ext::test {

// Computes the point as scalar times the generator even when with_point is false; the flag decides
// only whether the key receives it. Throws instead of returning a null or partly filled key, so
// callers need not check the result.
EcKeyPtr MakeKey(const std::string& curve, const char* hex, bool with_point) {
  const gm::sm2::GroupPtr group(gm::sm2::group_new_any(gm::test::CurveNid(curve)));
  BIGNUM* raw = nullptr;
  // raw starts as null, so BN_hex2bn allocates the number, which d then owns.
  if (!group || BN_hex2bn(&raw, hex) == 0)
    throw std::runtime_error("bad curve or scalar");
  const gm::sm2::BnPtr d(raw);
  EcKeyPtr key(EC_KEY_new());
  const gm::sm2::PointPtr point(EC_POINT_new(group.get()));
  // The group goes in first because the scalar and the point are checked against it. The key keeps
  // its own copies, so group, d and point can be released on return.
  if (!key || !point || !EC_KEY_set_group(key.get(), group.get()) ||
      !EC_KEY_set_private_key(key.get(), d.get()) ||
      !EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr,
                    nullptr) ||
      (with_point && !EC_KEY_set_public_key(key.get(), point.get())))
    throw std::runtime_error("key construction failed");
  return key;
}

Bytes Scalar32(const EC_KEY* key) {
  Bytes out(32);
  // Pads on the left with zeros, so a scalar of 1 gives 31 zero bytes and then 01. A scalar that
  // does not fit makes the call return -1.
  if (BN_bn2binpad(EC_KEY_get0_private_key(key), out.data(), 32) != 32)
    throw std::runtime_error("scalar above 32 bytes");
  return out;
}

Bytes PointOctets(const EC_KEY* key) {
  unsigned char* octets = nullptr;
  // The library allocates the buffer. For a 256-bit curve it holds 65 bytes: 04, then 32 bytes
  // each of x and y. The key must have its public point.
  const size_t n = EC_POINT_point2buf(EC_KEY_get0_group(key),
                                      EC_KEY_get0_public_key(key),
                                      POINT_CONVERSION_UNCOMPRESSED, &octets,
                                      nullptr);
  Bytes out(octets, octets + n);
  OPENSSL_free(octets);
  return out;
}

Bytes Sm2Form(const EC_KEY* key) {
  unsigned char* der = nullptr;
  // With der null the encoder allocates the output itself, and TakeDer copies it and frees it.
  const int length = i2d_SM2PrivateKey(key, &der);
  return TakeDer(der, length);
}

bool SameKey(const EC_KEY* a, const EC_KEY* b) {
  const EC_GROUP* group = EC_KEY_get0_group(a);
  const EC_POINT* pa = EC_KEY_get0_public_key(a);
  const EC_POINT* pb = EC_KEY_get0_public_key(b);
  // The groups are compared before the points because EC_POINT_cmp works in the group of a. A key
  // with a point never equals one without.
  return group != nullptr &&
         EC_GROUP_cmp(group, EC_KEY_get0_group(b), nullptr) == 0 &&
         BN_cmp(EC_KEY_get0_private_key(a), EC_KEY_get0_private_key(b)) == 0 &&
         (pa == nullptr ? pb == nullptr
                        : pb != nullptr &&
                              EC_POINT_cmp(group, pa, pb, nullptr) == 0);
}

}  // namespace ext::test
