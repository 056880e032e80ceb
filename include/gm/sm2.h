#ifndef VORN_GM_SM2_H
#define VORN_GM_SM2_H

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <stddef.h>

// SM2 public-key cryptography (GB/T 32918): the shared helpers, key
// generation, the digital signature and public-key encryption. Curves are
// chosen by run-time NID (see gm::sm_nid in gm/sm_objects.h); every function
// builds what it needs per call and keeps no state, so all of them may run
// on any thread at once.
namespace gm {

// SM2_DEFAULT_ID is the default user identifier of GM/T 0009
// ("1234567812345678", 16 bytes, no terminator) used for the user hash Z.
inline constexpr char SM2_DEFAULT_ID[] = "1234567812345678";
inline constexpr size_t SM2_DEFAULT_ID_LENGTH = sizeof(SM2_DEFAULT_ID) - 1;

// SM2_MAX_ID_LENGTH is the longest identifier whose bit length fits the
// 16-bit ENTL field of Z.
inline constexpr size_t SM2_MAX_ID_LENGTH = 8191;

// SM2_CIPHERTEXT_OVERHEAD is the number of bytes that `C1C2C3` cipher text
// adds to the message: 0x04, x1 and y1 (65 bytes) and the 32-byte C3.
inline constexpr int SM2_CIPHERTEXT_OVERHEAD = 97;

// SM2_MAX_MESSAGE_LENGTH is the longest message whose key-stream length in
// bits fits the 32-bit length argument of SM2_KDF.
inline constexpr int SM2_MAX_MESSAGE_LENGTH = (1 << 29) - 1;

// --- Shared helpers. None of them pushes anything onto the error queue. ---

// SM2_bn2bin32 writes the magnitude of `a` to `out` (32 bytes) as a
// big-endian integer, zero-filled on the left, and returns one. It returns
// zero, leaving `out` all zero, when `a` has more than 256 bits.
int SM2_bn2bin32(const BIGNUM* a, unsigned char out[32]);

// SM2_digest_to_bn reads the `len` bytes at `data` as a big-endian unsigned
// integer into `out`, keeping only the leftmost 32 bytes when the data is
// longer than the order of the recommended curve. It returns one on success
// and zero on failure.
int SM2_digest_to_bn(const unsigned char* data, int len, BIGNUM* out);

// SM2_point_is_on_curve returns one when the affine point (`x`, `y`) lies on
// the curve named by `curve_nid`, and zero when it does not, when the NID
// names no curve, or on any error.
int SM2_point_is_on_curve(const BIGNUM* x, const BIGNUM* y, int curve_nid);

// SM2_compute_Z writes the user hash Z of the SM2 standard to `z` (32 bytes):
// SM3 over ENTL, the `idlen` bytes of `id`, the curve coefficients `a` and
// `b`, the base point (`xG`, `yG`) and the public key (`xA`, `yA`), each
// integer as 32 bytes. It returns one on success and zero, leaving `z`
// untouched, when an integer has more than 256 bits or `idlen` exceeds
// SM2_MAX_ID_LENGTH.
int SM2_compute_Z(const unsigned char* id, size_t idlen, const BIGNUM* a,
                  const BIGNUM* b, const BIGNUM* xG, const BIGNUM* yG,
                  const BIGNUM* xA, const BIGNUM* yA, unsigned char z[32]);

// SM2_compute_Z_default writes to `z` (32 bytes) the user hash Z of the
// public key (`xA`, `yA`, 32 bytes each) on the recommended curve with
// SM2_DEFAULT_ID. It returns one on success and zero, leaving `z` untouched,
// on failure.
int SM2_compute_Z_default(const unsigned char xA[32],
                          const unsigned char yA[32], unsigned char z[32]);

// SM2_KDF writes floor(`klen` / 8) bytes of the SM3 key-derivation function
// over the `zlen` bytes at `z` to `out`; `klen` is a length in bits. It
// returns one on success and zero when `klen` is zero or on failure.
int SM2_KDF(const unsigned char* z, size_t zlen, unsigned int klen,
            unsigned char* out);

// SM2_is_all_zero returns one when `len` is zero or negative or every one of
// the `len` bytes at `buf` is zero, and zero otherwise. Its running time
// depends only on `len`.
int SM2_is_all_zero(const unsigned char* buf, int len);

// --- Key generation ---

// SM2_generate_key_bn draws a private key into `d` and writes its public
// point's affine coordinates to `x` and `y`, on the curve named by
// `curve_nid` (either SM2 curve or any curve the library knows by name).
// `d` lies in [1, n - 2] so that it can sign. It returns one on success and
// zero on failure.
int SM2_generate_key_bn(BIGNUM* d, BIGNUM* x, BIGNUM* y, int curve_nid);

// SM2_generate_key draws a key pair on the recommended curve and writes the
// private key `d` and the public key (`x`, `y`), 32 bytes each. It returns
// one on success and zero on failure.
int SM2_generate_key(unsigned char d[32], unsigned char x[32],
                     unsigned char y[32]);

// --- Signature. Failures are reported on the error queue. ---

// SM2_do_sign signs the digest `e` (= SM3(Z || M), computed by the caller)
// with the private key `d` on the SM2 curve `curve_nid`. It returns a new
// signature that the caller releases with ECDSA_SIG_free, or null on failure.
ECDSA_SIG* SM2_do_sign(const BIGNUM* e, const BIGNUM* d, int curve_nid);

// SM2_do_verify returns one when `sig` is a valid signature of the digest
// `e` under the public key (`xA`, `yA`) on the SM2 curve `curve_nid`, and
// zero when it is not or on failure.
int SM2_do_verify(const ECDSA_SIG* sig, const BIGNUM* xA, const BIGNUM* yA,
                  const BIGNUM* e, int curve_nid);

// SM2_sign signs the 32-byte digest `e` with the 32-byte private key `d` on
// the recommended curve, writes the signature's `r` and `s` (32 bytes each)
// and returns one, or returns zero on failure.
int SM2_sign(const unsigned char e[32], const unsigned char d[32],
             unsigned char r[32], unsigned char s[32]);

// SM2_verify returns one when (`r`, `s`) is a valid signature of the digest
// `e` under the public key (`xA`, `yA`) on the recommended curve, all five
// 32 bytes, and zero otherwise.
int SM2_verify(const unsigned char r[32], const unsigned char s[32],
               const unsigned char xA[32], const unsigned char yA[32],
               const unsigned char e[32]);

// --- Public-key encryption, cipher text 0x04 || x1 || y1 || C2 || C3. ---

// SM2_encrypt encrypts the `mlen` bytes at `m` (1 to SM2_MAX_MESSAGE_LENGTH)
// to the public key (`xB`, `yB`) on the curve `curve_nid` (either SM2 curve
// or any named curve whose coordinates fit 32 bytes). It writes `mlen` +
// SM2_CIPHERTEXT_OVERHEAD bytes to `out`, which must not overlap `m`, and
// returns one, or returns zero on failure.
int SM2_encrypt(int curve_nid, const unsigned char* m, int mlen,
                const BIGNUM* xB, const BIGNUM* yB, unsigned char* out);

// SM2_decrypt decrypts the `inlen` bytes of cipher text at `in` with the
// private key `d` on the curve `curve_nid`. When the cipher text is
// authentic it writes the `inlen` - SM2_CIPHERTEXT_OVERHEAD message bytes to
// `out` and returns one; otherwise it returns zero and leaves `out`
// untouched.
int SM2_decrypt(int curve_nid, const unsigned char* in, int inlen,
                const BIGNUM* d, unsigned char* out);

}  // namespace gm

#endif
