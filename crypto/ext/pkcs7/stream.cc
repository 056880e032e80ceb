/*
 * Gives a streaming writer the address of the data pointer in the content's octet string and marks
 * that string for indefinite-length encoding; types other than SM go to the library.
 */
#include <openssl/pkcs7.h>

#include "content_type.h"
#include "ext/pkcs7.h"

namespace ext {

int PKCS7_stream(unsigned char*** boundary, PKCS7* p7) {
  if (!pkcs7::is_sm_type(p7)) return ::PKCS7_stream(boundary, p7);
  ASN1_OCTET_STRING* octets = nullptr;
  if (pkcs7::is_data(p7))
    octets = p7->d.data;
  else if (p7->d.sign != nullptr && p7->d.sign->contents != nullptr)
    octets = pkcs7::content_octets(p7->d.sign->contents);
  // Signed data that is detached or has no octet-string content gives nothing to stream into.
  if (octets == nullptr) return 0;
  octets->flags |= ASN1_STRING_FLAG_NDEF;
  *boundary = &octets->data;
  return 1;
}

}  // namespace ext
