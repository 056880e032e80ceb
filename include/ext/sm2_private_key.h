#ifndef VORN_EXT_SM2_PRIVATE_KEY_H
#define VORN_EXT_SM2_PRIVATE_KEY_H

#include <openssl/asn1.h>
#include <openssl/ec.h>

// The SM2 private-key structure: the standard EC private-key structure with
// the private scalar as an INTEGER where that one has an OCTET STRING.
//
//   SM2PrivateKey ::= SEQUENCE {
//     version     INTEGER,
//     privateKey  INTEGER,
//     parameters  [0] EXPLICIT ECPKParameters OPTIONAL,
//     publicKey   [1] EXPLICIT BIT STRING OPTIONAL }
//
// An SM2 key is an ordinary EC key; only the curve in its parameters makes
// it one. The names live in namespace `ext`, clear of libcrypto's symbols.
namespace ext {

struct SM2_PRIVATEKEY {
  long version;
  ASN1_INTEGER* privateKey;    // the private scalar
  ECPKPARAMETERS* parameters;  // null when absent
  ASN1_BIT_STRING* publicKey;  // the public point's octets, null when absent
};

// SM2_PRIVATEKEY_new, SM2_PRIVATEKEY_free, d2i_SM2_PRIVATEKEY and
// i2d_SM2_PRIVATEKEY are the library's generated allocate, free, decode and
// encode functions for the structure. Freeing wipes the private scalar.
DECLARE_ASN1_FUNCTIONS(SM2_PRIVATEKEY)

// d2i_SM2PrivateKey decodes an SM2 private-key structure from the `len`
// bytes at `*in`. Without `parameters` the key takes the group of the
// caller's key `*a`, and decoding fails if there is none; without
// `publicKey` the key has no public point. On success it advances `*in`
// past the structure and returns the key: the caller's `*a` when `a` and
// `*a` are given (its method sees each change through the EC_KEY setters),
// otherwise a new key that is also stored in `*a` when `a` is given. On
// failure it returns null and changes neither `*in`, `*a` nor the caller's
// key, short of an allocation failure while the decoded key is moved into
// it. Errors carry the function code of `d2i_ECPrivateKey` (146).
EC_KEY* d2i_SM2PrivateKey(EC_KEY** a, const unsigned char** in, long len);

// i2d_SM2PrivateKey encodes `key`, which needs a group and a private key,
// as an SM2 private-key structure with the key's version (1 unless it came
// from `d2i_SM2PrivateKey`). The key's encoding flags leave out the
// parameters (`EC_PKEY_NO_PARAMETERS`) or the public key
// (`EC_PKEY_NO_PUBKEY`); a key without a public point is written without
// one. With `out` it writes the DER as the library's i2d functions do: to a
// new buffer in `*out` when `*out` is null (the caller releases it, best
// with `OPENSSL_clear_free`), otherwise at `*out`, which it advances. It
// returns the length of the DER, or zero on failure. Errors carry the
// function code of `i2d_ECPrivateKey` (192).
int i2d_SM2PrivateKey(const EC_KEY* key, unsigned char** out);

}  // namespace ext

#endif  // VORN_EXT_SM2_PRIVATE_KEY_H
