/*
 * Sorts keys into SM2, EC or neither, and holds the DER of a structure until it has been signed or
 * checked.
 */
#include "asn1_item_support.h"

#include <openssl/crypto.h>

namespace ext::pkey {

int signature_key_type(const EVP_PKEY* pkey) {
  if (EVP_PKEY_is_a(pkey, "SM2")) return EVP_PKEY_SM2;
  if (EVP_PKEY_is_a(pkey, "EC")) return EVP_PKEY_EC;
  return NID_undef;
}

// bytes_ is declared before length_, so it is already null when the encoder sees it and allocates
// the buffer.
ItemDer::ItemDer(const void* data, const ASN1_ITEM* it)
    : length_(
          ASN1_item_i2d(static_cast<const ASN1_VALUE*>(data), &bytes_, it)) {}

// A failed encoding can give a negative length, which would be huge as a size_t, so zero is passed
// instead.
ItemDer::~ItemDer() { OPENSSL_clear_free(bytes_, ok() ? size() : 0); }

}  // namespace ext::pkey
