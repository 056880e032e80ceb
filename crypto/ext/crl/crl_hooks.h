#ifndef VORN_CRYPTO_EXT_CRL_CRL_HOOKS_H
#define VORN_CRYPTO_EXT_CRL_CRL_HOOKS_H

#include <openssl/x509_vfy.h>

#include "ext/crl_check.h"

// How the online check is attached to OpenSSL 3.0, whose store and context
// are opaque. The transport members of a store and of a context live in
// their ex_data. A constructor on the context's ex_data runs at the end of
// every X509_STORE_CTX_init (after the parameters are inherited), copies the
// store's members and makes the context's choice of revocation check. A
// context's revocation check can only come from its store, so an armed
// store carries a dispatcher that runs the choice made at initialisation.
namespace ext::crl {

// The three transport members; all cleared in a store or context that has
// none of its own.
struct Transport {
  crl_send_cb send = nullptr;
  crl_recv_cb recv = nullptr;
  int soft_fail = 0;
};

// arm_store makes the contexts of `store` reach the choice of revocation
// check, unless the store has a check of its own. It returns false when
// the hooks cannot be registered with the library.
bool arm_store(X509_STORE* store);

// store_transport returns the members of `store`, made cleared on first
// use, after arming it; null without memory or hooks.
Transport* store_transport(X509_STORE* store);

// context_transport returns the members of `ctx`, made cleared on first use;
// null without memory or hooks.
Transport* context_transport(X509_STORE_CTX* ctx);

// transport_of returns a copy of the members of `ctx`, cleared when it has
// none.
Transport transport_of(const X509_STORE_CTX* ctx);

}  // namespace ext::crl

#endif
