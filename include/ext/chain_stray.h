#ifndef VORN_EXT_CHAIN_STRAY_H
#define VORN_EXT_CHAIN_STRAY_H

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

// Finding the first certificate that a peer sent along but that lies off
// the issuer path being built. The issuer path starts at one certificate
// and goes, one step at a time, to the first candidate that issued the
// current certificate. It ends at a self-issued certificate, at one whose
// issuer is not among the candidates, or when the issuer found is already
// on the path (certificates that issue each other in a cycle). Neither
// function changes the stack or the context.
namespace ext {

// X509_chain_first_stray returns the smallest position of 1 or more in `sk`
// whose certificate is not on the issuer path from position 0, with
// positions 1 onwards as candidates and X509_check_issued as the issuer
// test. It returns -1 when every certificate is on the path, and on failure:
// a null `sk` (which pushes an X509 error, ERR_R_MALLOC_FAILURE, with the
// function code of X509_verify_cert, 127), an empty stack, a null first
// certificate, or no memory for the marks.
int X509_chain_first_stray(const STACK_OF(X509) *sk);

// X509_STORE_CTX_first_stray_untrusted returns the smallest position of 1
// or more in the untrusted stack of `ctx` whose certificate is not on the
// issuer path from the context's certificate. Every position of the
// untrusted stack is a candidate, and the issuer test is the context's own
// (its store's, or the library's). Position 0 is taken to be the context's
// certificate and never reported. It returns -1 when every certificate is on
// the path, and without an error for a context without a certificate,
// without an untrusted stack or with an empty one, or with no memory for the
// marks.
int X509_STORE_CTX_first_stray_untrusted(X509_STORE_CTX *ctx);

}  // namespace ext

#endif  // VORN_EXT_CHAIN_STRAY_H
