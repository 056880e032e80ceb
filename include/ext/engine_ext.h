#ifndef VORN_EXT_ENGINE_EXT_H
#define VORN_EXT_ENGINE_EXT_H

#include <openssl/engine.h>
#include <openssl/evp.h>
#include <stddef.h>

// Four extension fields of an engine, and two process-wide ints beside
// them. OpenSSL 3.0's ENGINE is opaque, so the fields live in the engine's
// ex_data; a new engine starts with all four empty.
//
// The SM2 method reads one of them: when an EC key's EC method belongs to
// an engine (EC_KEY_new_method), its SM2 decryption function, if set, does
// the whole of pkey_ec_decrypt. The same engine's id also decides who signs
// and verifies for such a key: an id that begins "openssl ecdsa" or
// "cavium" leaves both to our SM2, one that begins "pkcs11" lets the engine
// sign and SM2 verify, and any other id leaves both to the engine's ECDSA.
namespace ext {

// The type of an SM2 decryption function: the method's decrypt slot.
typedef int (*SM2_DECRYPT_FUNCTION)(EVP_PKEY_CTX *ctx, unsigned char *out,
                                    size_t *outlen, const unsigned char *in,
                                    size_t inlen);

// The type of the other three fields, stored and returned unchanged.
typedef void (*ENGINE_EXT_FUNCTION)(void);

// ENGINE_set_sm2_decrypt_function stores `f` as the SM2 decryption function
// of `e` and returns one, or returns zero if `e` is null or out of memory.
int ENGINE_set_sm2_decrypt_function(ENGINE *e, SM2_DECRYPT_FUNCTION f);

// ENGINE_get_sm2_decrypt_function returns the SM2 decryption function of
// `e`, or null if none is set or `e` is null.
SM2_DECRYPT_FUNCTION ENGINE_get_sm2_decrypt_function(const ENGINE *e);

// ENGINE_set_ext_function2, ENGINE_set_ext_function3 and
// ENGINE_set_ext_function4 store `f` in the field of that number of `e` and
// return one, or return zero if `e` is null or out of memory.
int ENGINE_set_ext_function2(ENGINE *e, ENGINE_EXT_FUNCTION f);
int ENGINE_set_ext_function3(ENGINE *e, ENGINE_EXT_FUNCTION f);
int ENGINE_set_ext_function4(ENGINE *e, ENGINE_EXT_FUNCTION f);

// ENGINE_get_ext_function2, ENGINE_get_ext_function3 and
// ENGINE_get_ext_function4 return the field of that number of `e`, or null
// if it is empty or `e` is null.
ENGINE_EXT_FUNCTION ENGINE_get_ext_function2(const ENGINE *e);
ENGINE_EXT_FUNCTION ENGINE_get_ext_function3(const ENGINE *e);
ENGINE_EXT_FUNCTION ENGINE_get_ext_function4(const ENGINE *e);

// engine_get_ext_int_a and engine_get_ext_int_b return the address of one of
// two process-wide ints, each -1 until someone writes it.
int *engine_get_ext_int_a(void);
int *engine_get_ext_int_b(void);

}  // namespace ext

#endif  // VORN_EXT_ENGINE_EXT_H
