#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "ext/chain_stray.h"
#include "gm_error.h"
#include "ossl_ptr.h"

namespace ext {
namespace {

// The function code of X509_verify_cert, which the stack search reports
// under.
constexpr int kX509FunctionVerifyCert = 127;

enum Mark : unsigned char {
  kOffPath,
  kStart,   // position 0: the start of the path, but not yet walked through
  kOnPath,  // reached by the walk
};

// Walks the issuer path from `start` through the candidates of `sk` from
// position `first_candidate` on; `issued(issuer, subject)` is the issuer
// test. Returns the first position of 1 or more off the path, or -1.
template <typename IssuedBy>
int first_off_path(const STACK_OF(X509)* sk, X509* start, int first_candidate,
                   IssuedBy issued) {
  const int n = sk_X509_num(sk);
  const OpensslBytes marks(
      static_cast<unsigned char*>(OPENSSL_zalloc(static_cast<size_t>(n))));
  if (!marks) return -1;
  marks[0] = kStart;
  for (X509* x = start; !issued(x, x);) {
    int found = -1;
    for (int i = first_candidate; i < n && found < 0; ++i) {
      X509* candidate = sk_X509_value(sk, i);
      if (candidate != nullptr && issued(candidate, x)) found = i;
    }
    if (found < 0 || marks[found] == kOnPath) break;
    marks[found] = kOnPath;
    x = sk_X509_value(sk, found);
  }
  for (int i = 1; i < n; ++i)
    if (marks[i] == kOffPath) return i;
  return -1;
}

}  // namespace

int X509_chain_first_stray(const STACK_OF(X509)* sk) {
  if (sk == nullptr) {
    GM_RAISE(ERR_LIB_X509, kX509FunctionVerifyCert, ERR_R_MALLOC_FAILURE,
             "X509_chain_first_stray");
    return -1;
  }
  X509* first = sk_X509_num(sk) > 0 ? sk_X509_value(sk, 0) : nullptr;
  if (first == nullptr) return -1;
  return first_off_path(sk, first, 1, [](X509* issuer, X509* subject) {
    return X509_check_issued(issuer, subject) == X509_V_OK;
  });
}

int X509_STORE_CTX_first_stray_untrusted(X509_STORE_CTX* ctx) {
  X509* cert = ctx ? X509_STORE_CTX_get0_cert(ctx) : nullptr;
  const STACK_OF(X509)* untrusted =
      ctx ? X509_STORE_CTX_get0_untrusted(ctx) : nullptr;
  if (cert == nullptr || sk_X509_num(untrusted) <= 0) return -1;
  const X509_STORE_CTX_check_issued_fn check_issued =
      X509_STORE_CTX_get_check_issued(ctx);
  return first_off_path(untrusted, cert, 0,
                        [ctx, check_issued](X509* issuer, X509* subject) {
                          return check_issued(ctx, subject, issuer) != 0;
                        });
}

}  // namespace ext
