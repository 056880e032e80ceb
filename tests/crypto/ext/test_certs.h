#ifndef VORN_TESTS_CRYPTO_EXT_TEST_CERTS_H
#define VORN_TESTS_CRYPTO_EXT_TEST_CERTS_H

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crypto/ext/ossl_ptr.h"

// Certificates made in the test with the library's API. Keys are Ed25519
// from seeds derived from a label, and every date is fixed, so the same
// description always gives the same bytes.
namespace ext::test {

using Cert = OsslPtr<X509, X509_free>;
using Key = EvpPkeyPtr;
using Store = OsslPtr<X509_STORE, X509_STORE_free>;
using Ctx = OsslPtr<X509_STORE_CTX, X509_STORE_CTX_free>;
// A stack that borrows its certificates (sk_X509_free is a macro).
struct StackFree {
  void operator()(STACK_OF(X509)* sk) const { sk_X509_free(sk); }
};
using Stack = std::unique_ptr<STACK_OF(X509), StackFree>;

// Name entries (field, value) in encoding order, such as
// {{"C", "CN"}, {"O", "Example"}, {"CN", "crl1"}}.
using NameEntries = std::vector<std::pair<std::string, std::string>>;

// One name of a distribution point's full name.
struct GeneralNameSpec {
  enum Kind { kUri, kDirName, kDns } kind;
  std::string text;   // the URI or DNS name
  NameEntries name;   // the directory name
};

// One distribution point of a crlDistributionPoints extension.
struct DistPointSpec {
  enum Kind { kFullName, kRelativeName, kNoName } kind;
  std::vector<GeneralNameSpec> full_name;
  NameEntries relative_name;
  // The point's CRL issuer, which the library requires of a point without
  // a name.
  std::vector<GeneralNameSpec> crl_issuer = {};
};

DistPointSpec UriPoint(const std::string& uri);
DistPointSpec DirNamePoint(const NameEntries& name);

// The Ed25519 key whose seed is derived from `label`.
Key KeyFor(const std::string& label);

struct CertSpec {
  NameEntries subject;
  long serial = 1;
  bool ca = false;
  std::vector<DistPointSpec> distribution_points;
  // Without a crlDistributionPoints extension at all (the points above are
  // then ignored).
  bool no_distribution_points = false;
};

// A certificate for `spec` with the public half of `key`, issued and signed
// by `issuer` with `issuer_key`; a null `issuer` makes it self-issued and
// self-signed. It carries a subject key identifier, and an authority key
// identifier when it has an issuer.
Cert MakeCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer,
              EVP_PKEY* issuer_key);

// A root, an intermediate and a leaf, each with the given distribution
// points (an LDAP URI naming the certificate by default).
struct Chain {
  Key root_key, intermediate_key, leaf_key;
  Cert root, intermediate, leaf;
};
Chain MakeChain();
Chain MakeChain(const std::vector<DistPointSpec>& leaf_points);

// A stack that borrows `certs`, in the given order.
Stack StackOf(std::initializer_list<X509*> certs);

X509_NAME* NameOf(const NameEntries& entries);

}  // namespace ext::test

#endif
