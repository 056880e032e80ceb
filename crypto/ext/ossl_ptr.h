#ifndef VORN_CRYPTO_EXT_OSSL_PTR_H
#define VORN_CRYPTO_EXT_OSSL_PTR_H

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "ext/pfx_sm2.h"
#include "ext/pkcs7.h"
#include "ext/sm2_cipher.h"
#include "ext/sm2_private_key.h"

// Owning handles for the library objects that subsystem 3, its tests, fuzz
// targets and benchmarks create. Numbers, groups, points and ECDSA
// signatures have theirs in the SM2 code (crypto/gm/sm2/ossl_ptr.h), which
// clears them on release.
namespace ext {

// FreeWith releases an object with `Free`, the library's free function for
// its type.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

// OsslPtr owns a `T` that `Free` releases. A type that only one file owns
// is named there; those shared between files are named below.
template <typename T, auto Free>
using OsslPtr = std::unique_ptr<T, FreeWith<Free>>;

// EC_KEY_free is deprecated in 3.0: naming it here would make every file
// that includes this header suppress the warning, so it is called out of
// line.
struct EcKeyFree {
  void operator()(EC_KEY* key) const;
};
using EcKeyPtr = std::unique_ptr<EC_KEY, EcKeyFree>;

// Bytes from OPENSSL_malloc (OPENSSL_free is a macro, so it cannot be a
// template argument).
struct OpensslFree {
  void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};
using OpensslBytes = std::unique_ptr<unsigned char[], OpensslFree>;

using BioPtr = OsslPtr<BIO, BIO_free>;
// A chain of BIOs, released from its first one on.
using BioChainPtr = OsslPtr<BIO, BIO_free_all>;
using EvpPkeyPtr = OsslPtr<EVP_PKEY, EVP_PKEY_free>;
using EvpPkeyCtxPtr = OsslPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using MdCtxPtr = OsslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;
using X509NamePtr = OsslPtr<X509_NAME, X509_NAME_free>;
using PfxSm2Ptr = OsslPtr<PFX_SM2, PFX_SM2_free>;
// A PKCS7 of our own ContentInfo item (ext/pkcs7.h).
using Pkcs7Ptr = OsslPtr<PKCS7, ext::PKCS7_free>;
using Sm2CipherPtr = OsslPtr<SM2Cipher, SM2Cipher_free>;
using Sm2PrivateKeyPtr = OsslPtr<SM2_PRIVATEKEY, SM2_PRIVATEKEY_free>;

}  // namespace ext

#endif
