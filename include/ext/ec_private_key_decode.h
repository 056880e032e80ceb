#ifndef VORN_EXT_EC_PRIVATE_KEY_DECODE_H
#define VORN_EXT_EC_PRIVATE_KEY_DECODE_H

#include <openssl/evp.h>

// Reading EC private keys in either traditional form: the standard EC
// private-key structure or the SM2 one (ext/sm2_private_key.h). The
// library's own decoders stay as they are; these sit beside them.
namespace ext {

// old_ec_priv_decode decodes the `len` bytes at `*in` with the stock
// `d2i_ECPrivateKey` and, if that fails, as an SM2 private-key structure.
// On success it assigns the key to `pkey` (OpenSSL 3.0 types a key on the
// recommended SM2 curve `EVP_PKEY_SM2`, any other EC key `EVP_PKEY_EC`),
// advances `*in` past the structure and returns one. Errors queued before
// the call stay; those of a failed first attempt are dropped. When both
// attempts fail it leaves their errors, adds `EC_R_DECODE_ERROR` with the
// function code 222 and returns zero, with `pkey` and `*in` unchanged.
int old_ec_priv_decode(EVP_PKEY* pkey, const unsigned char** in, int len);

// d2i_PrivateKey is the library's `d2i_PrivateKey` with the SM2 form added
// for `type` `EVP_PKEY_EC`: it reads the `length` bytes at `*pp` with
// `old_ec_priv_decode` first and hands anything that fails there (PKCS#8
// above all) to the stock function. Every other `type` goes to the stock
// function unchanged. On success it advances `*pp`, frees `*a` and stores
// the new key there when `a` is given (as OpenSSL 3.0 does), and returns the
// key; on failure it returns null and changes neither `*pp` nor `*a`. Call
// it as `ext::d2i_PrivateKey`: its arguments also bring the stock one into
// an unqualified call.
EVP_PKEY* d2i_PrivateKey(int type, EVP_PKEY** a, const unsigned char** pp,
                         long length);

}  // namespace ext

#endif  // VORN_EXT_EC_PRIVATE_KEY_DECODE_H
