#ifndef VORN_GM_SM2_KX_H
#define VORN_GM_SM2_KX_H

#include <openssl/bn.h>
#include <openssl/ec.h>

// SM2 key exchange (GB/T 32918.3) between an initiator and a responder. Each
// party holds a static key pair (d, P = [d]G) and draws an ephemeral pair
// (r, R = [r]G) for the exchange, sends R and receives the peer's; both then
// derive K = SM2_KDF(xU || yU || ZA || ZB, klen), where ZA is the
// initiator's user hash and ZB the responder's. The optional confirmation
// values are left to the caller. Curves are the two SM2 curves by run-time
// NID (see gm::sm_nid); nothing is kept between calls. Only
// SM2_kx_compute_key_ec reports on the error queue; every other function
// reports through its result alone.
namespace gm {

// SM2_KX_W is w of x-bar for the 256-bit orders of both SM2 curves.
inline constexpr int SM2_KX_W = 127;

// SM2_kx_gen_ephemeral draws `r` from [1, n - 1] and writes the affine
// coordinates of [r]G to `x` and `y`, on the SM2 curve `curve_nid`. It
// returns one on success and zero on failure.
int SM2_kx_gen_ephemeral(BIGNUM* r, BIGNUM* x, BIGNUM* y, int curve_nid);

// SM2_kx_xbar writes x-bar of `x`, 2^`w` + (`x` AND (2^`w` - 1)), to `out`.
// It returns one, or zero when `x` is negative, `w` is negative or on
// failure.
int SM2_kx_xbar(BIGNUM* out, const BIGNUM* x, int w);

// SM2_kx_bn_and writes the bitwise AND of the magnitudes of `a` and `b` to
// `out`. It returns one, or zero on failure.
int SM2_kx_bn_and(BIGNUM* out, const BIGNUM* a, const BIGNUM* b);

// SM2_kx_order_bits writes to `w` the least w >= 1 with 2^w >= `n`. It
// returns one, or zero when `n` is below 2.
int SM2_kx_order_bits(const BIGNUM* n, int* w);

// SM2_kx_compute_t writes t = (`d` + `xbar` * `r`) mod `n` to `out`. It
// returns one, or zero when `n` is not positive or on failure.
int SM2_kx_compute_t(BIGNUM* out, const BIGNUM* d, const BIGNUM* xbar,
                     const BIGNUM* r, const BIGNUM* n);

// SM2_kx_compute_U writes to (`xU`, `yU`) the point [`h` * `t`](PB +
// [`x2bar`]RB) on the SM2 curve `curve_nid`, where PB = (`xB`, `yB`) is the
// peer's static public key and RB = (`x2`, `y2`) its ephemeral point. It
// returns one, or zero when a point is not on the curve, U is the point at
// infinity or on failure.
int SM2_kx_compute_U(BIGNUM* xU, BIGNUM* yU, const BIGNUM* xB,
                     const BIGNUM* yB, const BIGNUM* x2, const BIGNUM* y2,
                     const BIGNUM* h, const BIGNUM* t, const BIGNUM* x2bar,
                     int curve_nid);

// SM2_compute_Z_nid writes to `z` (32 bytes) the user hash Z of the `idlen`
// bytes of `id` and the public key (`x`, `y`) on the SM2 curve `curve_nid`.
// It returns one, or zero, leaving `z` untouched, for any other NID or on
// failure.
int SM2_compute_Z_nid(int curve_nid, const unsigned char* id, int idlen,
                      const BIGNUM* x, const BIGNUM* y, unsigned char z[32]);

// SM2_compute_Z_nid_bin is SM2_compute_Z_nid with the public key given as
// two 32-byte big-endian integers `x` and `y`.
int SM2_compute_Z_nid_bin(int curve_nid, const unsigned char* id, int idlen,
                          const unsigned char x[32], const unsigned char y[32],
                          unsigned char z[32]);

// SM2_kx_compute_key derives one party's shared key on the SM2 curve
// `curve_nid`. The own side is the ephemeral point (`x1`, `y1`) with its
// private key `r` and the static public key (`xA`, `yA`) with its private
// key `d`; the peer's side is its ephemeral point (`x2`, `y2`) and static
// public key (`xB`, `yB`). `ZA` and `ZB` (32 bytes each) are the initiator's
// and the responder's user hashes, in that order whichever side calls.
// It writes `klen` / 8 bytes (rounded down) of K to `K` and returns one. It
// returns zero, leaving `K` untouched, when `klen` is below 1, when either
// peer point is not on the curve, when U is the point at infinity or on
// failure. `y1`, `xA` and `yA` are not used; they keep the standard's
// argument list.
int SM2_kx_compute_key(int curve_nid, const BIGNUM* x1, const BIGNUM* y1,
                       const BIGNUM* r, const BIGNUM* xA, const BIGNUM* yA,
                       const BIGNUM* d, const unsigned char ZA[32],
                       const BIGNUM* x2, const BIGNUM* y2, const BIGNUM* xB,
                       const BIGNUM* yB, const unsigned char ZB[32], int klen,
                       unsigned char* K);

// SM2_kx_compute_key_bin is SM2_kx_compute_key with every number given as a
// 32-byte big-endian integer.
int SM2_kx_compute_key_bin(
    int curve_nid, const unsigned char x1[32], const unsigned char y1[32],
    const unsigned char r[32], const unsigned char xA[32],
    const unsigned char yA[32], const unsigned char d[32],
    const unsigned char ZA[32], const unsigned char x2[32],
    const unsigned char y2[32], const unsigned char xB[32],
    const unsigned char yB[32], const unsigned char ZB[32], int klen,
    unsigned char* K);

// SM2_kx_compute_key_ec derives one party's shared key on the recommended
// curve from EC keys: `own_ephemeral` and `own_static` must hold private
// and public keys; `RB` and `PB` are the peer's ephemeral point and static
// public key. Both user hashes use SM2_DEFAULT_ID. `initiator` is one for
// the initiator and any other value for the responder. It writes `klen` / 8
// bytes of K to `K` and returns one. On failure it returns zero, leaves `K`
// untouched and pushes one ECDH error: no private value for a missing key,
// point arithmetic failure for a point it cannot read, KDF failure for
// anything the key derivation refuses (a `klen` below 1, a peer point off
// the curve).
int SM2_kx_compute_key_ec(unsigned char* K, int klen, const EC_POINT* RB,
                          const EC_POINT* PB, const EC_KEY* own_ephemeral,
                          const EC_KEY* own_static, int initiator);

}  // namespace gm

#endif  // VORN_GM_SM2_KX_H
