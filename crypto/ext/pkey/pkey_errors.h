#ifndef VORN_CRYPTO_EXT_PKEY_PKEY_ERRORS_H
#define VORN_CRYPTO_EXT_PKEY_PKEY_ERRORS_H

// The historical function codes that the method's slots and the item
// signing wrappers report under (see gm_error.h for how a code reaches the
// error queue).
namespace ext::pkey {

inline constexpr int kEcFunctionPkeyEcCtrl = 197;
inline constexpr int kEcFunctionPkeyEcSign = 218;
inline constexpr int kAsn1FunctionItemSignCtx = 220;
inline constexpr int kAsn1FunctionItemVerify = 197;

}  // namespace ext::pkey

#endif
