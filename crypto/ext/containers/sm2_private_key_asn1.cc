#include <openssl/asn1t.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>

#include "ext/sm2_private_key.h"

namespace ext {
namespace {

// The library frees an INTEGER's bytes without clearing them, so the
// structure wipes its private scalar first, on every free, the one after a
// failed decode included.
int wipe_private_scalar(int operation, ASN1_VALUE** value, const ASN1_ITEM*,
                        void*) {
  if (operation == ASN1_OP_FREE_PRE) {
    const ASN1_INTEGER* scalar =
        reinterpret_cast<SM2_PRIVATEKEY*>(*value)->privateKey;
    if (scalar != nullptr && scalar->data != nullptr)
      OPENSSL_cleanse(scalar->data, static_cast<size_t>(scalar->length));
  }
  return 1;
}

}  // namespace

ASN1_SEQUENCE_cb(SM2_PRIVATEKEY, wipe_private_scalar) = {
    ASN1_SIMPLE(SM2_PRIVATEKEY, version, LONG),
    ASN1_SIMPLE(SM2_PRIVATEKEY, privateKey, ASN1_INTEGER),
    ASN1_EXP_OPT(SM2_PRIVATEKEY, parameters, ECPKPARAMETERS, 0),
    ASN1_EXP_OPT(SM2_PRIVATEKEY, publicKey, ASN1_BIT_STRING, 1),
} ASN1_SEQUENCE_END_cb(SM2_PRIVATEKEY, SM2_PRIVATEKEY)

IMPLEMENT_ASN1_FUNCTIONS(SM2_PRIVATEKEY)

}  // namespace ext
