#ifndef VORN_EXT_PKCS7_H
#define VORN_EXT_PKCS7_H

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

// The SM content types in OpenSSL's PKCS#7 processing.
//
// "sm-pkcs7-data" (1.2.156.10197.6.1.4.2.1) is data wherever pkcs7-data is,
// and "sm-pkcs7-signedData" (1.2.156.10197.6.1.4.2.2) is signed data
// wherever pkcs7-signedData is; their NIDs come from gm::sm_nid
// (gm/sm_objects.h). A PKCS7 keeps the type object it was made or decoded
// with, so it re-encodes with the same identifier.
//
// The functions below carry the library's names and signatures. Each takes
// the SM types where the library's takes data or signed data and hands
// every other case to the library's function unchanged. Call them
// qualified (ext::PKCS7_ctrl): argument-dependent lookup also finds the
// library's functions of the same names.
//
// The library's own PKCS7 item holds a content type it does not know as an
// ANY value, so it reads and frees SM content wrongly. A PKCS7 that holds an
// SM type, itself or inside signed or digested data, is therefore made,
// decoded, encoded and freed only with ext::PKCS7_new, ext::d2i_PKCS7,
// ext::i2d_PKCS7 and ext::PKCS7_free, and one decoded by the library's
// d2i_PKCS7 must be decoded here again. For the standard types the two items
// build the same objects.
//
// Where SM takes part in signed, digested or data content (an SM type, the
// SM3 digest, or a key on an SM2 curve), the data functions digest with our
// SM3 (gm::EVP_sm3) and sign and verify through our SM2 method
// (ext/sm2_pkey.h): a SignerInfo signature covers the plain digest of the
// content or of the signed attributes, without the user hash Z. These paths
// use the default library context. Everything else is the library's.
namespace ext {

// PKCS7_it returns our ASN.1 item for a ContentInfo: the library's, with the
// SM types added to its content selector. PKCS7_new, PKCS7_free, d2i_PKCS7
// and i2d_PKCS7 are the generated functions over it; PKCS7_free also
// releases the property query the library's context field may hold, and
// d2i_PKCS7 points each signer of the result at its context, as the
// library's d2i_PKCS7 does.
DECLARE_ASN1_FUNCTIONS(PKCS7)

// PKCS7_set_type makes `p7` an empty PKCS7 of the content type `type`:
// sm-pkcs7-data gets an empty OCTET STRING, sm-pkcs7-signedData a SignedData
// of version 1. Any previous content is not freed, as in the library. It
// returns one, or zero on allocation failure; other types go to the
// library's PKCS7_set_type.
int PKCS7_set_type(PKCS7 *p7, int type);

// PKCS7_content_new makes a new PKCS7 of the type `nid` (as PKCS7_set_type)
// and makes it the content of `p7` (as PKCS7_set_content). It returns one, or
// zero with nothing changed.
int PKCS7_content_new(PKCS7 *p7, int nid);

// PKCS7_set_content makes `p7_data` the content of the signed or digested
// data `p7`, which takes ownership of it and frees the previous content. It
// returns one, or zero with PKCS7_R_UNSUPPORTED_CONTENT_TYPE for any other
// type of `p7`.
int PKCS7_set_content(PKCS7 *p7, PKCS7 *p7_data);

// PKCS7_ctrl with PKCS7_OP_SET_DETACHED_SIGNATURE sets the detached flag of
// the signed data `p7` to `larg` and returns it; setting it frees the
// content's OCTET STRING when the content is data. With
// PKCS7_OP_GET_DETACHED_SIGNATURE it returns one when `p7` holds no content
// (and records that in the flag), zero otherwise. Other types give zero with
// PKCS7_R_OPERATION_NOT_SUPPORTED_ON_THIS_TYPE, other commands zero with
// PKCS7_R_UNKNOWN_OPERATION.
long PKCS7_ctrl(PKCS7 *p7, int cmd, long larg, char *parg);

// PKCS7_add_signer adds `p7i` to the signers of the signed (or signed and
// enveloped) data `p7`, which takes ownership of it, and lists its digest
// algorithm if it is new. It returns one, or zero with
// PKCS7_R_WRONG_CONTENT_TYPE for another type.
int PKCS7_add_signer(PKCS7 *p7, PKCS7_SIGNER_INFO *p7i);

// PKCS7_add_certificate and PKCS7_add_crl add a reference to `x509` or
// `crl` to the signed (or signed and enveloped) data `p7` and return one,
// or zero with PKCS7_R_WRONG_CONTENT_TYPE for another type.
int PKCS7_add_certificate(PKCS7 *p7, X509 *x509);
int PKCS7_add_crl(PKCS7 *p7, X509_CRL *crl);

// PKCS7_get_signer_info returns the signers of the signed (or signed and
// enveloped) data `p7`, owned by `p7`, or null for another type or a `p7`
// without content.
STACK_OF(PKCS7_SIGNER_INFO) *PKCS7_get_signer_info(PKCS7 *p7);

// PKCS7_cert_from_signer_info returns the certificate of the signed data
// `p7` that matches the issuer and serial number of `si`, owned by `p7`, or
// null if there is none or `p7` is of another type.
X509 *PKCS7_cert_from_signer_info(PKCS7 *p7, PKCS7_SIGNER_INFO *si);

// PKCS7_stream marks the OCTET STRING that streamed output of `p7` fills
// (that of data, or of the content of signed data) for indefinite-length
// encoding, points `*boundary` at its data and returns one. It returns zero
// when `p7` has no such string.
int PKCS7_stream(unsigned char ***boundary, PKCS7 *p7);

// PKCS7_dataInit returns a BIO chain that digests what is written to it with
// each digest algorithm of `p7` and passes it on to `bio`. Without `bio` the
// chain ends in a memory BIO holding a copy of the content of `p7` (a null
// BIO when signed data is detached). It returns null with the reason on the
// error queue: PKCS7_R_NO_CONTENT, PKCS7_R_UNKNOWN_DIGEST_TYPE, or the
// library's reasons for the types it handles.
BIO *PKCS7_dataInit(PKCS7 *p7, BIO *bio);

// PKCS7_dataDecode returns a BIO chain that digests the content of `p7`
// with each of its digest algorithms as it is read: from `in_bio` if given
// (detached content), otherwise from a memory BIO over the content. `pkey`
// and `pcert` serve only the library's enveloped types. It returns null
// with the reason on the error queue: PKCS7_R_NO_CONTENT,
// PKCS7_R_INVALID_SIGNED_DATA_TYPE, PKCS7_R_UNKNOWN_DIGEST_TYPE, or the
// library's reasons.
BIO *PKCS7_dataDecode(PKCS7 *p7, EVP_PKEY *pkey, BIO *in_bio, X509 *pcert);

// PKCS7_dataFinal completes `p7` from the chain `bio` that PKCS7_dataInit
// returned, after the content has been written to it: each signer with a
// key signs (the signed attributes, given a signing time and the message
// digest, when it has any; the content digest otherwise), digested data
// stores its digest, and the content written is kept in `p7` unless it is
// detached or streamed. It returns one, or zero with the reason on the
// error queue.
int PKCS7_dataFinal(PKCS7 *p7, BIO *bio);

// PKCS7_signatureVerify checks the signature of `si` over the content that
// has been read through `bio` (from PKCS7_dataInit or PKCS7_dataDecode)
// with the public key of `x509`. It returns one when it is valid; zero or
// -1 otherwise: PKCS7_R_WRONG_PKCS7_TYPE unless `p7` is signed (or signed
// and enveloped), PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST,
// PKCS7_R_DIGEST_FAILURE when the message-digest attribute does not match,
// PKCS7_R_SIGNATURE_FAILURE.
int PKCS7_signatureVerify(BIO *bio, PKCS7 *p7, PKCS7_SIGNER_INFO *si,
                          X509 *x509);

// PKCS7_dataVerify finds the certificate of `si` among those of `p7`,
// verifies it with `ctx` against `cert_store` for S/MIME signing (the
// verification callbacks of the store run here), and then checks the
// signature as PKCS7_signatureVerify does, returning its result. It returns
// zero when the certificate is missing or does not verify.
int PKCS7_dataVerify(X509_STORE *cert_store, X509_STORE_CTX *ctx, BIO *bio,
                     PKCS7 *p7, PKCS7_SIGNER_INFO *si);

// PKCS7_SIGNER_INFO_set fills `p7i` for signing with `pkey` (whose
// certificate is `x509`) and the digest `dgst`: version, issuer and serial
// number, a reference to `pkey`, the digest algorithm, and the signature
// algorithm named by ec_pkey_ctrl below. It returns one, or zero with the
// reason on the error queue. Keys on other curves and of other types go to
// the library's PKCS7_SIGNER_INFO_set.
int PKCS7_SIGNER_INFO_set(PKCS7_SIGNER_INFO *p7i, X509 *x509, EVP_PKEY *pkey,
                          const EVP_MD *dgst);

// PKCS7_add_signature adds a new signer for `pkey`, `x509` and `dgst` (the
// key's default digest when null) to the signed data `p7`, through
// PKCS7_SIGNER_INFO_set and PKCS7_add_signer above, and returns it, owned
// by `p7`, or null on failure.
PKCS7_SIGNER_INFO *PKCS7_add_signature(PKCS7 *p7, X509 *x509, EVP_PKEY *pkey,
                                       const EVP_MD *dgst);

// PKCS7_SIGNER_INFO_sign signs the DER of the signed attributes of `si`
// with its key and digest and stores the signature in it. It returns one, or
// zero with the reason on the error queue.
int PKCS7_SIGNER_INFO_sign(PKCS7_SIGNER_INFO *si);

// ec_pkey_ctrl is the control hook of EC keys for PKCS#7 signing
// (ASN1_PKEY_CTRL_PKCS7_SIGN with `arg1` zero and `arg2` the
// PKCS7_SIGNER_INFO): it writes the signature algorithm for the signer's
// digest and the key `pkey`, without parameters, and returns one. For a key
// on an SM2 curve and the SM3 digest that is "sm2-sm3-pkcs7"
// (1.2.156.10197.1.301.1); otherwise the library's signature-algorithm table
// names it from the digest and the EC key type. It returns -1 when the
// signer has no digest or the table has no entry, and one for the
// verifying call (`arg1` one). OpenSSL 3.0 gives no access to its own hook,
// so every other operation answers -2 (not handled here).
int ec_pkey_ctrl(EVP_PKEY *pkey, int op, long arg1, void *arg2);

}  // namespace ext

#endif  // VORN_EXT_PKCS7_H
