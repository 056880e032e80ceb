// The EC key API is deprecated in 3.0 but is the only way into the keys that
// a legacy public-key method works on.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pkey_context.h"

#include "sm2/sm2_group.h"

namespace ext::pkey {

// Null at any stage, from the context to its key, gives null. The result is borrowed from the
// context's key and must not be freed.
const EC_KEY* context_key(EVP_PKEY_CTX* ctx) {
  EVP_PKEY* pkey = ctx ? EVP_PKEY_CTX_get0_pkey(ctx) : nullptr;
  return pkey ? EVP_PKEY_get0_EC_KEY(pkey) : nullptr;
}

// Returns the curve's NID instead of a yes or no, so callers can tell the SM2 curves apart; a
// missing key or group gives NID_undef.
int sm2_curve_of(const EC_KEY* key) {
  const EC_GROUP* group = key ? EC_KEY_get0_group(key) : nullptr;
  const int curve = group ? EC_GROUP_get_curve_name(group) : NID_undef;
  return gm::sm2::is_sm2_curve(curve) ? curve : NID_undef;
}

int public_coordinates(const EC_KEY* key, BIGNUM* x, BIGNUM* y) {
  const EC_GROUP* group = EC_KEY_get0_group(key);
  const EC_POINT* point = EC_KEY_get0_public_key(key);
  // A key without a public point gives 0. The caller supplies x and y already allocated.
  return group && point &&
         EC_POINT_get_affine_coordinates(group, point, x, y, nullptr);
}

const StockEcSlots& stock_ec_slots() {
  // The library's EC method is looked up once, on first use, and the result is shared from then
  // on.
  static const StockEcSlots slots = [] {
    const EVP_PKEY_METHOD* stock = EVP_PKEY_meth_find(EVP_PKEY_EC);
    StockEcSlots found{};
    // The getters return each init function along with its operation; the init functions are not
    // kept.
    int (*sign_init)(EVP_PKEY_CTX*) = nullptr;
    int (*verify_init)(EVP_PKEY_CTX*) = nullptr;
    EVP_PKEY_meth_get_sign(stock, &sign_init, &found.sign);
    EVP_PKEY_meth_get_verify(stock, &verify_init, &found.verify);
    EVP_PKEY_meth_get_ctrl(stock, &found.ctrl, &found.ctrl_str);
    return found;
  }();
  return slots;
}

}  // namespace ext::pkey
