/*
 * Creates stores armed for the online CRL check and sets callbacks and the soft-fail value in the
 * Transport found for a store or a verification context, silently doing nothing where there is
 * none.
 */
#include "crl_hooks.h"
#include "ext/crl_check.h"

namespace ext {

X509_STORE* X509_STORE_new() {
  X509_STORE* store = ::X509_STORE_new();
  // A store that cannot be armed is freed, so callers get either an armed store or null.
  if (store != nullptr && !crl::arm_store(store)) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

void X509_STORE_set_crl_send_cb(X509_STORE* store, crl_send_cb send) {
  if (crl::Transport* t = crl::store_transport(store)) t->send = send;
}

void X509_STORE_set_crl_recv_cb(X509_STORE* store, crl_recv_cb recv) {
  if (crl::Transport* t = crl::store_transport(store)) t->recv = recv;
}

void X509_STORE_set_crl_soft_fail(X509_STORE* store, int soft_fail) {
  if (crl::Transport* t = crl::store_transport(store)) t->soft_fail = soft_fail;
}

void X509_STORE_CTX_set_crl_send_cb(X509_STORE_CTX* ctx, crl_send_cb send) {
  if (crl::Transport* t = crl::context_transport(ctx)) t->send = send;
}

void X509_STORE_CTX_set_crl_recv_cb(X509_STORE_CTX* ctx, crl_recv_cb recv) {
  if (crl::Transport* t = crl::context_transport(ctx)) t->recv = recv;
}

}  // namespace ext
