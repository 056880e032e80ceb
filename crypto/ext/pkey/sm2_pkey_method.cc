// The public-key method and ENGINE APIs are deprecated in 3.0 but remain its
// public way to run a public-key method outside a provider.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/engine.h>
#include <openssl/evp.h>

#include "ext/sm2_pkey.h"
#include "pkey_context.h"
#include "sm2_method_carrier.h"

namespace ext {
namespace {

EVP_PKEY_METHOD* build_method() {
  EVP_PKEY_METHOD* method = EVP_PKEY_meth_new(EVP_PKEY_SM2, 0);
  if (method == nullptr) return nullptr;
  EVP_PKEY_meth_copy(method, EVP_PKEY_meth_find(EVP_PKEY_EC));
  EVP_PKEY_meth_set_ctrl(method, pkey_ec_ctrl, pkey::stock_ec_slots().ctrl_str);
  EVP_PKEY_meth_set_sign(method, nullptr, pkey_ec_sign);
  EVP_PKEY_meth_set_verify(method, nullptr, pkey_ec_verify);
  EVP_PKEY_meth_set_encrypt(method, nullptr, pkey_ec_encrypt);
  EVP_PKEY_meth_set_decrypt(method, nullptr, pkey_ec_decrypt);
  EVP_PKEY_meth_set_digest_custom(method, pkey_ec_digest_custom);
  return method;
}

// The method that the carrier hands out. The engine owns it and frees it
// with its last reference (engines free the methods they supply).
EVP_PKEY_METHOD* carried_method = nullptr;

int carrier_pkey_meths(ENGINE* /*engine*/, EVP_PKEY_METHOD** method,
                       const int** nids, int nid) {
  static const int kNids[] = {EVP_PKEY_SM2};
  if (method == nullptr) {
    *nids = kNids;
    return 1;
  }
  *method = nid == EVP_PKEY_SM2 ? carried_method : nullptr;
  return *method != nullptr;
}

ENGINE* build_carrier() {
  carried_method = build_method();
  ENGINE* engine = carried_method ? ENGINE_new() : nullptr;
  if (engine == nullptr) {
    EVP_PKEY_meth_free(carried_method);
    carried_method = nullptr;
    return nullptr;
  }
  if (!ENGINE_set_pkey_meths(engine, carrier_pkey_meths) ||
      !ENGINE_set_id(engine, "vorn-sm2-pkey") ||
      !ENGINE_set_name(engine, "SM2 public-key method")) {
    ENGINE_free(engine);  // frees the method too
    carried_method = nullptr;
    return nullptr;
  }
  return engine;
}

// Built once and released when the library is unloaded, as the SM3 digest
// object is. Keys that still use the method keep the engine alive.
class Carrier {
 public:
  Carrier() : engine_(build_carrier()) {}
  ~Carrier() { ENGINE_free(engine_); }
  Carrier(const Carrier&) = delete;
  Carrier& operator=(const Carrier&) = delete;

  ENGINE* engine() const { return engine_; }

 private:
  ENGINE* const engine_;
};

}  // namespace

int SM2_pkey_method_install(void) {
  return pkey::sm2_method_carrier() != nullptr;
}

namespace pkey {

ENGINE* sm2_method_carrier() {
  static const Carrier carrier;
  return carrier.engine();
}

}  // namespace pkey
}  // namespace ext
