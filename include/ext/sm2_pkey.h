#ifndef VORN_EXT_SM2_PKEY_H
#define VORN_EXT_SM2_PKEY_H

#include <openssl/evp.h>
#include <stddef.h>

// SM2 in OpenSSL's generic public-key interface.
//
// OpenSSL 3.0 runs SM2 keys through its own provider, and a public-key
// method registered for EVP_PKEY_SM2 would take over every SM2 key of the
// process, the library's own included. So nothing is registered in the
// library's tables: instead a key made by EVP_PKEY_new_SM2 carries our
// method, and for that key EVP_PKEY_sign, EVP_PKEY_verify, EVP_PKEY_encrypt,
// EVP_PKEY_decrypt, EVP_PKEY_CTX_ctrl, EVP_DigestSign*, EVP_DigestVerify* and
// what is built on them (X509_sign, X509_REQ_sign, X509_CRL_sign,
// X509_verify, PKCS#7 signing) run our SM2. Every other key keeps the
// library's answers.
//
// The method is a copy of the library's EC method with its own control,
// sign, verify, encrypt, decrypt and digest-customisation slots; key and
// parameter generation, derivation and copying stay the library's. Cipher
// text travels as the DER SM2Cipher (ext/sm2_cipher.h). With the SM3 digest,
// a key on the recommended curve feeds its user hash Z (default identifier)
// into the digest before the data, so certificate, request and CRL
// signatures cover SM3(Z || TBS).
namespace ext {

// SM2_pkey_method_install builds the method and what carries it to keys. It
// may be called any number of times, from any thread; only the first call
// builds. It changes nothing in the library's tables. It returns one when
// the method is available and zero if it could not be built.
int SM2_pkey_method_install(void);

// EVP_PKEY_new_SM2 returns a new key of type EVP_PKEY_SM2 that holds the EC
// key of `key` (its public point, and its private key if it has one) and
// uses our method. `key` may be of type EVP_PKEY_EC or EVP_PKEY_SM2, made by
// the library's provider or around an EC_KEY, and must lie on the
// recommended curve ChinaSM2256 or the test curve ChinaSM2TEST256 (see
// gm/sm_objects.h). An EC_KEY is shared, not copied, so an engine behind it
// still does its work. It installs the method if needed and returns null,
// with the reason on the error queue, for a key of another type or curve.
EVP_PKEY *EVP_PKEY_new_SM2(EVP_PKEY *key);

// --- The method's slots. They are called through the EVP functions above,
// with a context made for a key from EVP_PKEY_new_SM2. ---

// pkey_ec_ctrl is the library's EC control, except that the digest for
// signing (EVP_PKEY_CTRL_MD) must be SHA-1, ecdsa-with-SHA1, SHA-224,
// SHA-256, SHA-384, SHA-512 or SM3; another one is refused with
// EC_R_INVALID_DIGEST_TYPE and zero.
int pkey_ec_ctrl(EVP_PKEY_CTX *ctx, int type, int p1, void *p2);

// pkey_ec_sign signs the `tbslen`-byte digest `tbs` into `sig` as a DER
// {r, s} and sets `*siglen` to its length. With `sig` null it sets
// `*siglen` to the largest signature (ECDSA_size) and returns one. A
// `*siglen` below that size gives zero and EC_R_BUFFER_TOO_SMALL. SM2
// (curve of the key) signs a 32-byte digest; any other length gives -1 and
// EC_R_INVALID_DIGEST. A key whose EC method belongs to an engine may be
// signed by that engine's ECDSA instead (see the engine ids in
// ext/engine_ext.h). Other failures give -1.
int pkey_ec_sign(EVP_PKEY_CTX *ctx, unsigned char *sig, size_t *siglen,
                 const unsigned char *tbs, size_t tbslen);

// pkey_ec_verify returns one when the `siglen` bytes at `sig` are a DER
// {r, s} that is a valid SM2 signature of the 32-byte digest `tbs` (curve of
// the key), and -1 for anything else: a digest of another length, DER that
// is malformed, not canonical or followed by more bytes, or an invalid
// signature. A key whose EC method belongs to an engine may be checked by
// that engine's ECDSA instead, with its result.
int pkey_ec_verify(EVP_PKEY_CTX *ctx, const unsigned char *sig, size_t siglen,
                   const unsigned char *tbs, size_t tbslen);

// pkey_ec_encrypt encrypts the `inlen` bytes at `in` (1 to
// gm::SM2_MAX_MESSAGE_LENGTH) to the key and writes the DER SM2Cipher to
// `out`, setting `*outlen` to its length, and returns one. With `out` null it
// sets `*outlen` to the largest DER length for `inlen` and returns one. An
// `*outlen` below the DER length gives -1 and EC_R_BUFFER_TOO_SMALL, with
// nothing written. Other failures give -1.
int pkey_ec_encrypt(EVP_PKEY_CTX *ctx, unsigned char *out, size_t *outlen,
                    const unsigned char *in, size_t inlen);

// pkey_ec_decrypt decrypts the DER SM2Cipher of `inlen` bytes at `in` with
// the key's private key, writes the message to `out`, sets `*outlen` to its
// length and returns one. With `out` null it sets `*outlen` to the message
// length and returns one. An `*outlen` below the message length gives -1 and
// EC_R_BUFFER_TOO_SMALL. Malformed or unauthentic cipher text gives -1 and
// leaves `out` untouched. If the key's EC method belongs to an engine with
// an SM2 decryption function (ext/engine_ext.h), that function does the
// whole job and its result is returned.
int pkey_ec_decrypt(EVP_PKEY_CTX *ctx, unsigned char *out, size_t *outlen,
                    const unsigned char *in, size_t inlen);

// pkey_ec_digest_custom runs before the first data of EVP_DigestSign* and
// EVP_DigestVerify*: when the digest of `mctx` is SM3 and the key lies on
// the recommended curve, it digests Z of the key with the default
// identifier. It returns one, or zero on failure.
int pkey_ec_digest_custom(EVP_PKEY_CTX *ctx, EVP_MD_CTX *mctx);

}  // namespace ext

#endif  // VORN_EXT_SM2_PKEY_H
