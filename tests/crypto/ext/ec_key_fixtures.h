#ifndef VORN_TESTS_CRYPTO_EXT_EC_KEY_FIXTURES_H
#define VORN_TESTS_CRYPTO_EXT_EC_KEY_FIXTURES_H

#include <openssl/ec.h>

#include <string>

#include "crypto/ext/ossl_ptr.h"
#include "der_builder.h"

namespace ext::test {

// Scalars below the order of every curve the tests use.
inline constexpr char kTestScalar[] =
    "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8";
inline constexpr char kOtherTestScalar[] =
    "1649AB77A00637BD5E2EFE283FBF353534AA7F7CB89463F208DDBC2920BB0DA0";

// A key on `curve` (as gm::test::CurveNid names it) with the scalar `hex`
// and, when `with_point`, its point.
EcKeyPtr MakeKey(const std::string& curve, const char* hex,
                 bool with_point = true);
// The scalar of `key` as 32 big-endian bytes.
Bytes Scalar32(const EC_KEY* key);
// The public point of `key` in uncompressed form.
Bytes PointOctets(const EC_KEY* key);
// i2d_SM2PrivateKey of `key`, empty on failure.
Bytes Sm2Form(const EC_KEY* key);
// Same group, scalar and public point (or both without one).
bool SameKey(const EC_KEY* a, const EC_KEY* b);

}  // namespace ext::test

#endif
