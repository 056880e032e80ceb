#ifndef VORN_EXT_CRL_CHECK_H
#define VORN_EXT_CRL_CHECK_H

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstddef>

// An online revocation check for the library's certificate verification:
// instead of looking for CRLs in the store, it asks a status service about
// each certificate, by an XML request built from the certificate's CRL
// distribution point and serial number, through two transport callbacks.
// Everything lives in namespace `ext` so that no name can collide with a
// symbol of the installed libcrypto.
//
// How a library user arms it:
//
//   1. Make the store with ext::X509_STORE_new, and add trust anchors as
//      usual. (A store made elsewhere, with ::X509_STORE_new, is armed by
//      the first of ext::X509_STORE_set_crl_send_cb, _recv_cb or
//      _soft_fail called on it.)
//   2. Install the transport with ext::X509_STORE_set_crl_send_cb and
//      ext::X509_STORE_set_crl_recv_cb, and optionally
//      ext::X509_STORE_set_crl_soft_fail(store, 1).
//   3. Set X509_V_FLAG_CRL_CHECK and ext::X509_V_FLAG_CRL_CHECK_ONLINE (and
//      X509_V_FLAG_CRL_CHECK_ALL for the whole chain) on the store, for
//      example with X509_STORE_set_flags.
//   4. Initialise a context with the library's own X509_STORE_CTX_init,
//      optionally replace its callbacks with ext::X509_STORE_CTX_set_crl_*,
//      and call X509_verify_cert (or PKCS7_verify, which calls it).
//
// When a context is initialised on an armed store, it copies the store's
// callbacks and soft-fail setting, and chooses its revocation check once:
// the store's own check when the store was given one with
// X509_STORE_set_check_revocation (that wins over the flag); else the
// online check when the context's flags, inherited from the store and the
// library's "default" parameters, hold X509_V_FLAG_CRL_CHECK_ONLINE; else
// the library's own. Flags set on the context afterwards do not change the
// choice. The context the library builds to validate a CRL issuer's path
// chooses in the same way from the same store.
//
// OpenSSL 3.0 passes a store's revocation check to its contexts only
// through X509_STORE_set_check_revocation, so an armed store reports the
// check's dispatcher from X509_STORE_get_check_revocation, and a store that
// was never armed always runs the library's own check.
namespace ext {

// X509_V_FLAG_CRL_CHECK_ONLINE is the verification flag that chooses the
// online check: the next bit above the flags of OpenSSL 3.0, whose highest
// is X509_V_FLAG_NO_CHECK_TIME (0x200000).
inline constexpr unsigned long X509_V_FLAG_CRL_CHECK_ONLINE = 0x400000;

// X509_V_ERR_NO_CRL_DISTPOINT is the verification error of a certificate
// without a CRL distribution points extension: the first code above those
// of OpenSSL 3.0, whose highest is X509_V_ERR_EC_KEY_EXPLICIT_PARAMS (94).
inline constexpr int X509_V_ERR_NO_CRL_DISTPOINT = 95;

// A crl_send_cb sends the NUL-terminated `request` of `length` bytes (the
// NUL not counted, at most 1023) on connection `handle`. A negative result
// means that it failed.
using crl_send_cb = int (*)(int handle, const char *request, size_t length);

// A crl_recv_cb receives the reply to the request just sent on connection
// `handle`: it stores in `*reply` (null on entry) one NUL-terminated text
// allocated with malloc, calloc or realloc, and may store its length in
// `*length` (0 on entry), which the check does not use. A negative result
// means that it failed. The check releases the reply with free, also after
// a failure.
using crl_recv_cb = int (*)(int handle, char **reply, size_t *length);

// crl_connection_handle is passed unchanged as the first argument of both
// callbacks. The library never writes it (it is 0 when loaded); a caller
// that uses it sets it before verifying.
extern int crl_connection_handle;

// X509_STORE_new returns a new store, armed for the online check and with
// no callbacks and soft fail off, or null on failure. Release it with the
// library's X509_STORE_free.
X509_STORE *X509_STORE_new(void);

// X509_STORE_set_crl_send_cb sets the send callback of `store`, which must
// not be null, to `send`; a null `send` disarms the check, which then asks
// nothing and cannot be completed. Contexts initialised afterwards copy it.
// Without memory nothing is stored.
void X509_STORE_set_crl_send_cb(X509_STORE *store, crl_send_cb send);

// X509_STORE_set_crl_recv_cb is X509_STORE_set_crl_send_cb for the receive
// callback.
void X509_STORE_set_crl_recv_cb(X509_STORE *store, crl_recv_cb recv);

// X509_STORE_set_crl_soft_fail sets the soft-fail setting of `store`, which
// must not be null. With `soft_fail` 1, a check that cannot be completed
// counts as passed (a certificate the service reports revoked still fails);
// any other value makes it fail verification, as does a failure to store
// the setting for lack of memory.
void X509_STORE_set_crl_soft_fail(X509_STORE *store, int soft_fail);

// X509_STORE_CTX_set_crl_send_cb sets the send callback of the context
// `ctx`, which must not be null, to `send`, for this context only. Without
// memory nothing is stored.
void X509_STORE_CTX_set_crl_send_cb(X509_STORE_CTX *ctx, crl_send_cb send);

// X509_STORE_CTX_set_crl_recv_cb is X509_STORE_CTX_set_crl_send_cb for the
// receive callback.
void X509_STORE_CTX_set_crl_recv_cb(X509_STORE_CTX *ctx, crl_recv_cb recv);

// check_revocation_xml is the online check over the built chain of `ctx`.
// Without X509_V_FLAG_CRL_CHECK in the context's flags it asks nothing.
// With X509_V_FLAG_CRL_CHECK_ALL it asks about every certificate of the
// chain, the trust anchor included, from the end entity on; otherwise only
// about the end entity, and about none when `ctx` validates a CRL issuer's
// path for a parent context. Before each certificate it sets the context's
// error depth to the certificate's index. It returns one when every
// certificate asked about passed, and zero at the first that did not, with
// the context's error set by crl_check_cert_by_xml. It never calls the
// context's verify callback, so that callback cannot override a failure.
int check_revocation_xml(X509_STORE_CTX *ctx);

// crl_check_cert_by_xml asks the service about `x` through the callbacks
// of `ctx`, passing `handle` to both. The request names the directory name
// taken from the first non-empty text of the certificate's first CRL
// distribution points extension (the DN part of an LDAP URI), put in
// CN-first order, and the serial number as i2a_ASN1_INTEGER prints it:
//
//   <request><head><type>3001</type></head><body><crldpn>DN</crldpn>
//   <sn>SERIAL</sn></body></request>   (one line, at most 1023 characters)
//
// with "&", "<", ">", '"' and "'" in both fields written as XML entities.
// The reply's verdict is read inside its first <body> element only: the
// <result> there must be exactly "1001", and the <status> "0001" (good) or
// "0000" (revoked).
//
// It returns one for a good status. For a revoked status it sets the
// context's error to X509_V_ERR_CERT_REVOKED and returns zero, whatever
// the soft-fail setting. When the check cannot be completed it returns one
// under soft fail (recording no error), and otherwise zero with the error
// set: X509_V_ERR_NO_CRL_DISTPOINT for a certificate without the extension,
// X509_V_ERR_UNABLE_TO_GET_CRL for everything else (no certificate, a
// callback not set, no usable distribution point, a request that would not
// fit, a failed callback, no reply, a reply without the verdict). A null
// `ctx` gives zero.
int crl_check_cert_by_xml(X509 *x, X509_STORE_CTX *ctx, int handle);

}  // namespace ext

#endif  // VORN_EXT_CRL_CHECK_H
