/*
 * Picks who signs and who verifies for a key, from its curve and then from the id of the engine
 * behind its EC method.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_KEY_get0_engine, ENGINE_get_id

#include "sm2_route.h"

#include <openssl/engine.h>

#include <cstring>

#include "pkey_context.h"

namespace ext::pkey {
namespace {

struct EngineRoute {
  const char* id_prefix;
  Route route;
};

// Each row gives the signer, then the verifier. Rows are tried in order and the first matching
// prefix wins.
constexpr EngineRoute kEngineRoutes[] = {
    {"openssl ecdsa", {Signer::kSm2, Signer::kSm2}},
    {"cavium", {Signer::kSm2, Signer::kSm2}},
    {"pkcs11", {Signer::kEcdsa, Signer::kSm2}},
};

constexpr Route kEcdsaRoute = {Signer::kEcdsa, Signer::kEcdsa};

}  // namespace

Route route_for(const EC_KEY* key) {
  if (sm2_curve_of(key) == NID_undef) return kEcdsaRoute;
  const ENGINE* engine = EC_KEY_get0_engine(key);
  if (engine == nullptr) return {Signer::kSm2, Signer::kSm2};
  const char* id = ENGINE_get_id(engine);
  // strncmp must not be given null, so an engine without an id is treated like one that matches no
  // row.
  if (id == nullptr) return kEcdsaRoute;
  for (const EngineRoute& row : kEngineRoutes)
    if (std::strncmp(id, row.id_prefix, std::strlen(row.id_prefix)) == 0)
      return row.route;
  return kEcdsaRoute;
}

}  // namespace ext::pkey
