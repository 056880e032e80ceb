#ifndef VORN_CRYPTO_EXT_PKEY_ASN1_ITEM_SUPPORT_H
#define VORN_CRYPTO_EXT_PKEY_ASN1_ITEM_SUPPORT_H

// What the item signing and verifying functions share.

#include <openssl/asn1.h>
#include <openssl/evp.h>

#include <cstddef>

namespace ext::pkey {

// signature_key_type returns the key type under which the signature
// algorithms list `pkey`: EVP_PKEY_SM2 for an SM2 key, EVP_PKEY_EC for
// another EC key, NID_undef for any other key.
int signature_key_type(const EVP_PKEY* pkey);

// The DER of a structure being signed or checked, cleared when released.
class ItemDer {
 public:
  ItemDer(const void* data, const ASN1_ITEM* it);
  ~ItemDer();
  ItemDer(const ItemDer&) = delete;
  ItemDer& operator=(const ItemDer&) = delete;

  bool ok() const { return bytes_ != nullptr && length_ > 0; }
  const unsigned char* data() const { return bytes_; }
  size_t size() const { return static_cast<size_t>(length_); }

 private:
  unsigned char* bytes_ = nullptr;
  int length_;
};

}  // namespace ext::pkey

#endif
