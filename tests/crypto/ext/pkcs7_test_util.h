#ifndef VORN_TESTS_CRYPTO_EXT_PKCS7_TEST_UTIL_H
#define VORN_TESTS_CRYPTO_EXT_PKCS7_TEST_UTIL_H

#include <openssl/pkcs7.h>

#include <memory>
#include <string>

#include "crypto/ext/ossl_ptr.h"
#include "der_builder.h"
#include "ext/pkcs7.h"
#include "gm/sm_objects.h"

namespace ext::test {

using Pkcs7 = Pkcs7Ptr;

inline int SmDataNid() { return gm::sm_nid(gm::SmObject::sm_pkcs7_data); }
inline int SmSignedNid() {
  return gm::sm_nid(gm::SmObject::sm_pkcs7_signedData);
}

inline constexpr char kSmDataOid[] = "1.2.156.10197.6.1.4.2.1";
inline constexpr char kSmSignedOid[] = "1.2.156.10197.6.1.4.2.2";
inline constexpr char kDataOid[] = "1.2.840.113549.1.7.1";

// ext::i2d_PKCS7 of `p7`, empty on failure.
Bytes Encode(const PKCS7* p7);
// ext::d2i_PKCS7 of all of `der`, null unless it takes every byte.
Pkcs7 Decode(const Bytes& der);

// A ContentInfo of `type_oid` whose [0] EXPLICIT content is `content`.
Bytes ContentInfoDer(const char* type_oid, const Bytes& content);
// A SignedData of version 1 over `content_info`, with the digest algorithm
// SEQUENCEs `digests` and no certificates or signers.
Bytes SignedDataDer(const Bytes& content_info, const Bytes& digests = {});

// The dotted form of `object`.
std::string Dotted(const ASN1_OBJECT* object);

}  // namespace ext::test

#endif
