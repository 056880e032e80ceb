#include "crl_hooks.h"

#include <openssl/crypto.h>

#include <new>

namespace ext::crl {
namespace {

// What a context initialised on an armed store carries.
struct ContextState {
  Transport transport;
  bool online = false;  // the online check was chosen at initialisation
};

int dispatch_revocation(X509_STORE_CTX* ctx);

void free_transport(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<Transport*>(ptr);
}

void free_context_state(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<ContextState*>(ptr);
}

void on_context_init(void* parent, void* ptr, CRYPTO_EX_DATA* ad, int index,
                     long, void*);

// The library's own revocation check, the one a context without a store
// gets.
X509_STORE_CTX_check_revocation_fn stock_check_revocation() {
  X509_STORE_CTX* probe = X509_STORE_CTX_new();
  if (probe == nullptr) return nullptr;
  X509_STORE_CTX_check_revocation_fn stock = nullptr;
  if (X509_STORE_CTX_init(probe, nullptr, nullptr, nullptr))
    stock = X509_STORE_CTX_get_check_revocation(probe);
  X509_STORE_CTX_free(probe);
  return stock;
}

// The ex_data indexes, registered at the first use of the check. They are
// released when this code is unloaded, so that the library, which may stay
// loaded, never calls into code that is gone; at process exit that happens
// before the library's own clean-up, which was registered earlier.
class Hooks {
 public:
  // The stock check is found before the context constructor exists, so
  // that finding it runs none of this code.
  Hooks()
      : stock_(stock_check_revocation()),
        store_index_(X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr,
                                                 free_transport)),
        context_index_(X509_STORE_CTX_get_ex_new_index(
            0, nullptr, on_context_init, nullptr, free_context_state)) {}
  ~Hooks() {
    if (store_index_ >= 0)
      CRYPTO_free_ex_index(CRYPTO_EX_INDEX_X509_STORE, store_index_);
    if (context_index_ >= 0)
      CRYPTO_free_ex_index(CRYPTO_EX_INDEX_X509_STORE_CTX, context_index_);
  }
  Hooks(const Hooks&) = delete;
  Hooks& operator=(const Hooks&) = delete;

  bool ready() const {
    return store_index_ >= 0 && context_index_ >= 0 && stock_ != nullptr;
  }
  int store_index() const { return store_index_; }
  int context_index() const { return context_index_; }
  X509_STORE_CTX_check_revocation_fn stock() const { return stock_; }

 private:
  const X509_STORE_CTX_check_revocation_fn stock_;
  const int store_index_;
  const int context_index_;
};

const Hooks& hooks() {
  static const Hooks instance;
  return instance;
}

const Transport* existing_store_transport(const X509_STORE* store) {
  return static_cast<const Transport*>(
      X509_STORE_get_ex_data(store, hooks().store_index()));
}

ContextState* existing_context_state(const X509_STORE_CTX* ctx) {
  return static_cast<ContextState*>(
      X509_STORE_CTX_get_ex_data(ctx, hooks().context_index()));
}

bool is_armed(const X509_STORE* store) {
  return X509_STORE_get_check_revocation(store) == dispatch_revocation;
}

// Contexts on stores that this check never touched get nothing, so that
// the rest of the process pays no allocation.
void on_context_init(void* parent, void*, CRYPTO_EX_DATA* ad, int index, long,
                     void*) {
  auto* ctx = static_cast<X509_STORE_CTX*>(parent);
  const X509_STORE* store = X509_STORE_CTX_get0_store(ctx);
  if (store == nullptr) return;
  const Transport* from_store = existing_store_transport(store);
  const bool armed = is_armed(store);
  if (!armed && from_store == nullptr) return;
  auto* state = new (std::nothrow) ContextState;
  if (state == nullptr) return;  // the dispatcher then fails the context
  if (from_store) state->transport = *from_store;
  state->online = armed && (X509_VERIFY_PARAM_get_flags(
                                X509_STORE_CTX_get0_param(ctx)) &
                            X509_V_FLAG_CRL_CHECK_ONLINE) != 0;
  if (!CRYPTO_set_ex_data(ad, index, state)) delete state;
}

// Every context of an armed store got its state at initialisation; one
// without it ran out of memory there and must not pass unchecked.
int dispatch_revocation(X509_STORE_CTX* ctx) {
  const ContextState* state = existing_context_state(ctx);
  if (state == nullptr) {
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_OUT_OF_MEM);
    return 0;
  }
  return state->online ? check_revocation_xml(ctx) : hooks().stock()(ctx);
}

}  // namespace

bool arm_store(X509_STORE* store) {
  if (!hooks().ready()) return false;
  if (X509_STORE_get_check_revocation(store) == nullptr)
    X509_STORE_set_check_revocation(store, dispatch_revocation);
  return true;
}

Transport* store_transport(X509_STORE* store) {
  if (!arm_store(store)) return nullptr;
  auto* transport = static_cast<Transport*>(
      X509_STORE_get_ex_data(store, hooks().store_index()));
  if (transport != nullptr) return transport;
  transport = new (std::nothrow) Transport;
  if (transport != nullptr &&
      !X509_STORE_set_ex_data(store, hooks().store_index(), transport)) {
    delete transport;
    transport = nullptr;
  }
  return transport;
}

Transport* context_transport(X509_STORE_CTX* ctx) {
  if (!hooks().ready()) return nullptr;
  ContextState* state = existing_context_state(ctx);
  if (state != nullptr) return &state->transport;
  state = new (std::nothrow) ContextState;
  if (state != nullptr &&
      !X509_STORE_CTX_set_ex_data(ctx, hooks().context_index(), state)) {
    delete state;
    state = nullptr;
  }
  return state ? &state->transport : nullptr;
}

Transport transport_of(const X509_STORE_CTX* ctx) {
  if (!hooks().ready()) return {};
  const ContextState* state = existing_context_state(ctx);
  return state ? state->transport : Transport{};
}

}  // namespace ext::crl
