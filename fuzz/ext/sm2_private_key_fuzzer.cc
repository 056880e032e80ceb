// The SM2 private-key structure and the EC private-key decoding fallback on
// arbitrary bytes. Besides crashes, it traps when a decoded structure does
// not re-encode stably, when the fallback breaks its error-queue or input
// rules, or when a failed decode changes the caller's key.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/ecerr.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/ext/ossl_ptr.h"
#include "ext/ec_private_key_decode.h"
#include "ext/sm2_private_key.h"
#include "gm/sm_objects.h"
#include "sm2/ossl_ptr.h"

namespace {

using ext::EcKeyPtr;
using ext::EvpPkeyPtr;
using ext::OpensslBytes;
using ext::Sm2PrivateKeyPtr;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The structure that decodes must re-encode, and its re-encoding must
// decode and encode to the same bytes.
void CheckStructure(const uint8_t* data, long size) {
  const unsigned char* p = data;
  const Sm2PrivateKeyPtr decoded(ext::d2i_SM2_PRIVATEKEY(nullptr, &p, size));
  if (!decoded) return;
  Check(p > data && p <= data + size);
  unsigned char* raw = nullptr;
  const int length = ext::i2d_SM2_PRIVATEKEY(decoded.get(), &raw);
  const OpensslBytes der(raw);
  if (length <= 0) return;
  const unsigned char* q = der.get();
  const Sm2PrivateKeyPtr again(ext::d2i_SM2_PRIVATEKEY(nullptr, &q, length));
  Check(again != nullptr && q == der.get() + length);
  unsigned char* raw_again = nullptr;
  const int length_again = ext::i2d_SM2_PRIVATEKEY(again.get(), &raw_again);
  const OpensslBytes der_again(raw_again);
  Check(length_again == length &&
        std::memcmp(raw_again, der.get(), static_cast<size_t>(length)) == 0);
}

// Errors queued before the call survive it; a failure leaves the input
// pointer where it was and reports the decode error last.
void CheckFallback(const uint8_t* data, int size) {
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 1);
  const unsigned long earlier = ERR_peek_last_error();
  const EvpPkeyPtr pkey(EVP_PKEY_new());
  Check(pkey != nullptr);
  const unsigned char* p = data;
  if (ext::old_ec_priv_decode(pkey.get(), &p, size)) {
    Check(p > data && p <= data + size);
    Check(ERR_peek_error() == earlier && ERR_peek_last_error() == earlier);
    Check(EVP_PKEY_get0_EC_KEY(pkey.get()) != nullptr);
  } else {
    Check(p == data);
    Check(ERR_peek_error() == earlier);
    Check(ERR_GET_REASON(ERR_peek_last_error()) == EC_R_DECODE_ERROR);
  }
  ERR_clear_error();
}

// The caller's key: a fixed scalar on the recommended curve with its point.
constexpr char kCallerScalar[] =
    "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8";

const EC_KEY* CallerKey() {
  static EC_KEY* const key = [] {
    const gm::sm2::GroupPtr group(
        gm::SM2_group_new(gm::sm_nid(gm::SmObject::ChinaSM2256)));
    BIGNUM* d = nullptr;
    Check(group && BN_hex2bn(&d, kCallerScalar) != 0);
    const gm::sm2::BnPtr scalar(d);
    const gm::sm2::PointPtr point(EC_POINT_new(group.get()));
    EC_KEY* k = EC_KEY_new();
    Check(point && k && EC_KEY_set_group(k, group.get()) &&
          EC_POINT_mul(group.get(), point.get(), d, nullptr, nullptr,
                       nullptr) &&
          EC_KEY_set_private_key(k, d) && EC_KEY_set_public_key(k, point.get()));
    return k;
  }();
  return key;
}

bool SameKey(const EC_KEY* a, const EC_KEY* b) {
  const EC_GROUP* group = EC_KEY_get0_group(a);
  return EC_GROUP_cmp(group, EC_KEY_get0_group(b), nullptr) == 0 &&
         BN_cmp(EC_KEY_get0_private_key(a), EC_KEY_get0_private_key(b)) == 0 &&
         EC_POINT_cmp(group, EC_KEY_get0_public_key(a),
                      EC_KEY_get0_public_key(b), nullptr) == 0;
}

void CheckCallerKey(const uint8_t* data, long size) {
  EcKeyPtr caller(EC_KEY_dup(CallerKey()));
  Check(caller != nullptr);
  EC_KEY* target = caller.get();
  const unsigned char* p = data;
  EC_KEY* result = ext::d2i_SM2PrivateKey(&target, &p, size);
  Check(target == caller.get());
  if (result != nullptr) {
    Check(result == caller.get() && p > data && p <= data + size);
  } else {
    Check(p == data && SameKey(caller.get(), CallerKey()));
  }
  ERR_clear_error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  CheckStructure(data, static_cast<long>(size));
  CheckFallback(data, static_cast<int>(size));
  CheckCallerKey(data, static_cast<long>(size));
  return 0;
}
