#ifndef VORN_PLUGIN_MEMORY_OPENSSL_PTR_H
#define VORN_PLUGIN_MEMORY_OPENSSL_PTR_H

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

namespace vorn {

// Owners of the library's objects for one call. Big numbers and points may
// hold secrets (the SM2 nonce, the shared point), so they are cleared.
template <typename T, void (*Free)(T*)>
struct OpensslFree {
  void operator()(T* object) const { Free(object); }
};

using UniqueBn = std::unique_ptr<BIGNUM, OpensslFree<BIGNUM, BN_clear_free>>;
using UniqueBnCtx = std::unique_ptr<BN_CTX, OpensslFree<BN_CTX, BN_CTX_free>>;
using UniqueGroup = std::unique_ptr<EC_GROUP, OpensslFree<EC_GROUP, EC_GROUP_free>>;
using UniquePoint = std::unique_ptr<EC_POINT, OpensslFree<EC_POINT, EC_POINT_clear_free>>;
using UniquePkey = std::unique_ptr<EVP_PKEY, OpensslFree<EVP_PKEY, EVP_PKEY_free>>;
using UniquePkeyCtx = std::unique_ptr<EVP_PKEY_CTX, OpensslFree<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using UniqueCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, OpensslFree<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

}  // namespace vorn

#endif  // VORN_PLUGIN_MEMORY_OPENSSL_PTR_H
