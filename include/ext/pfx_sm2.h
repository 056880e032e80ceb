#ifndef VORN_EXT_PFX_SM2_H
#define VORN_EXT_PFX_SM2_H

#include <openssl/asn1.h>
#include <openssl/bio.h>

// The SM2 PFX container: an encrypted SM2 private key and a certificate.
//
//   PFX_SM2 ::= SEQUENCE {
//     version      INTEGER,
//     privateData  PFX_SM2_PRIVATE_DATA,
//     publicData   PFX_SM2_PUBLIC_DATA }
//   PFX_SM2_PRIVATE_DATA ::= SEQUENCE {
//     dataID                  OBJECT IDENTIFIER,
//     dataEncryptedAlg        OBJECT IDENTIFIER,
//     encryptedSM2PrivateKey  OCTET STRING }
//   PFX_SM2_PUBLIC_DATA ::= SEQUENCE {
//     dataID          OBJECT IDENTIFIER,
//     SM2Certificate  OCTET STRING }
//
// Only the structure is defined here: which identifiers fill it, how the
// private key is protected and what the octets hold is the producer's
// business. Each object owns its members.
namespace ext {

struct PFX_SM2_PRIVATE_DATA {
  ASN1_OBJECT* dataID;
  ASN1_OBJECT* dataEncryptedAlg;
  ASN1_OCTET_STRING* encryptedSM2PrivateKey;
};

struct PFX_SM2_PUBLIC_DATA {
  ASN1_OBJECT* dataID;
  ASN1_OCTET_STRING* SM2Certificate;
};

struct PFX_SM2 {
  ASN1_INTEGER* version;
  PFX_SM2_PRIVATE_DATA* privateData;
  PFX_SM2_PUBLIC_DATA* publicData;
};

// For each type T of the three, T_new, T_free, d2i_T and i2d_T are the
// library's generated allocate, free, decode and encode functions.
DECLARE_ASN1_FUNCTIONS(PFX_SM2_PRIVATE_DATA)
DECLARE_ASN1_FUNCTIONS(PFX_SM2_PUBLIC_DATA)
DECLARE_ASN1_FUNCTIONS(PFX_SM2)

// d2i_PFX_SM2_bio reads one DER object from `bio` and decodes it as a
// `PFX_SM2`, reusing `*out` as the library's d2i functions do when `out`
// and `*out` are given. It returns the object, or null on failure.
PFX_SM2* d2i_PFX_SM2_bio(BIO* bio, PFX_SM2** out);

}  // namespace ext

#endif  // VORN_EXT_PFX_SM2_H
