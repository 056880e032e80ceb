#ifndef VORN_CRYPTO_EXT_PKEY_PKEY_CONTEXT_H
#define VORN_CRYPTO_EXT_PKEY_PKEY_CONTEXT_H

// What the method's slots read from their context, and the stock EC
// method's slots that they hand work back to.

#include <openssl/ec.h>
#include <openssl/evp.h>

namespace ext::pkey {

// context_key returns the EC key of the key in `ctx`, or null.
const EC_KEY* context_key(EVP_PKEY_CTX* ctx);

// sm2_curve_of returns the curve NID of `key` when it lies on one of the two
// SM2 curves, and NID_undef otherwise.
int sm2_curve_of(const EC_KEY* key);

// public_coordinates writes the affine coordinates of the public point of
// `key` to `x` and `y`. Returns one on success.
int public_coordinates(const EC_KEY* key, BIGNUM* x, BIGNUM* y);

using SignSlot = int (*)(EVP_PKEY_CTX* ctx, unsigned char* sig, size_t* siglen,
                         const unsigned char* tbs, size_t tbslen);
using VerifySlot = int (*)(EVP_PKEY_CTX* ctx, const unsigned char* sig,
                           size_t siglen, const unsigned char* tbs,
                           size_t tbslen);
using CtrlSlot = int (*)(EVP_PKEY_CTX* ctx, int type, int p1, void* p2);
using CtrlStrSlot = int (*)(EVP_PKEY_CTX* ctx, const char* type,
                            const char* value);

struct StockEcSlots {
  SignSlot sign;
  VerifySlot verify;
  CtrlSlot ctrl;
  CtrlStrSlot ctrl_str;
};

// stock_ec_slots returns the slots of the library's own EC method.
const StockEcSlots& stock_ec_slots();

}  // namespace ext::pkey

#endif
