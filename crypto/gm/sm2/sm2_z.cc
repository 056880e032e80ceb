/*
 * Computes the hash Z that ties a signer's identity to the curve parameters and the public key.
 * SM2_compute_Z feeds SM3 with the id's length, the id and six numbers of 32 bytes;
 * SM2_compute_Z_default supplies the recommended curve and the default id, then calls it.
 */
#include <cstring>
#include <initializer_list>

#include "gm/sm2.h"
#include "gm/sm3.h"
#include "ossl_ptr.h"
#include "sm2_bytes.h"

namespace gm {
namespace {

// a, b and the base point of the recommended curve, as the Z computation for
// the default case takes them.
constexpr const char* kRecommendedCurveParameters[4] = {
    "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC",
    "28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93",
    "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7",
    "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0",
};

}  // namespace

int SM2_compute_Z(const unsigned char* id, size_t idlen, const BIGNUM* a,
                  const BIGNUM* b, const BIGNUM* xG, const BIGNUM* yG,
                  const BIGNUM* xA, const BIGNUM* yA, unsigned char z[32]) {
  if (z == nullptr || (id == nullptr && idlen > 0) || idlen > SM2_MAX_ID_LENGTH)
    return 0;
  // The length is hashed in bits, high byte first: an id of 300 bytes has 2400 bits, 0x0960,
  // giving the bytes 09 and 60.
  const size_t entl_bits = idlen * 8;
  const unsigned char entl[2] = {static_cast<unsigned char>(entl_bits >> 8),
                                 static_cast<unsigned char>(entl_bits)};
  SM3_CTX sm3;
  int ok = SM3_Init(&sm3) && SM3_Update(&sm3, entl, sizeof(entl)) &&
           SM3_Update(&sm3, id, idlen);
  // The order of the six values is part of the hash. Once a step fails, ok stays zero and the
  // later values are skipped.
  for (const BIGNUM* value : {a, b, xG, yG, xA, yA}) {
    unsigned char bytes[32];
    ok = ok && SM2_bn2bin32(value, bytes) && SM3_Update(&sm3, bytes, 32);
  }
  // The digest goes to a local buffer first, so that z is left untouched on failure.
  unsigned char digest[32];
  ok = ok && SM3_Final(digest, &sm3);
  if (ok) std::memcpy(z, digest, sizeof(digest));
  return ok;
}

int SM2_compute_Z_default(const unsigned char xA[32],
                          const unsigned char yA[32], unsigned char z[32]) {
  if (xA == nullptr || yA == nullptr) return 0;
  sm2::BnPtr curve[4];
  for (int i = 0; i < 4; ++i) {
    // BN_hex2bn allocates the number because value starts out null; curve[i] then owns it, also on
    // an early return.
    BIGNUM* value = nullptr;
    if (!BN_hex2bn(&value, kRecommendedCurveParameters[i])) return 0;
    curve[i].reset(value);
  }
  sm2::BnPtr x(BN_new()), y(BN_new());
  if (!x || !y || !sm2::read_int32(xA, x.get()) ||
      !sm2::read_int32(yA, y.get()))
    return 0;
  return SM2_compute_Z(reinterpret_cast<const unsigned char*>(SM2_DEFAULT_ID),
                       SM2_DEFAULT_ID_LENGTH, curve[0].get(), curve[1].get(),
                       curve[2].get(), curve[3].get(), x.get(), y.get(), z);
}

}  // namespace gm
