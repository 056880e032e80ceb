#ifndef VORN_CRYPTO_GM_GM_ERROR_H
#define VORN_CRYPTO_GM_GM_ERROR_H

#include <openssl/err.h>

namespace gm {

// OpenSSL 3.0 packs only (library, reason) into an error code, but callers of
// the SM code observe (library, function code, reason) triples. The function
// name goes into the error's debug data and the historical function code
// into its data text, so ERR_get_error_all shows all three.
inline void raise_error(int lib, int function_code, int reason,
                        const char* func, const char* file, int line) {
  ERR_new();
  ERR_set_debug(file, line, func);
  ERR_set_error(lib, reason, "function code %d", function_code);
}

// Stock ECDSA function codes that the SM2 signature reports under.
inline constexpr int kEcdsaFunctionDoSign = 101;
inline constexpr int kEcdsaFunctionDoVerify = 102;
inline constexpr int kEcdsaFunctionSignSetup = 103;

// ECDSA_R_RANDOM_NUMBER_GENERATION_FAILED, a reason 3.0 no longer defines
// since it merged the ECDSA library into EC.
inline constexpr int kEcdsaReasonRandomNumberGenerationFailed = 104;

// The SM2 key exchange on EC keys reports under the ECDH library's
// compute-key function code, with ECDH reasons that 3.0 no longer defines
// (it merged the ECDH library into EC and renumbered them there).
inline constexpr int kEcdhFunctionComputeKey = 100;
inline constexpr int kEcdhReasonNoPrivateValue = 100;
inline constexpr int kEcdhReasonPointArithmeticFailure = 101;
inline constexpr int kEcdhReasonKdfFailed = 102;

}  // namespace gm

#define GM_RAISE(lib, function_code, reason, func)                          \
  ::gm::raise_error((lib), (function_code), (reason), (func), OPENSSL_FILE, \
                    OPENSSL_LINE)

#endif
