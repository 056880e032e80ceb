#ifndef VORN_CRYPTO_GM_SM2_SM2_BASE_TABLE_H
#define VORN_CRYPTO_GM_SM2_SM2_BASE_TABLE_H

#include "sm2_jacobian.h"

// Multiples of the recommended curve's base point G for the fixed-base
// multiplication: kBaseTable[i][j - 1] = [j 2^(w i)]G for windows of
// w = kBaseWindowBits bits, j = 1 to 2^(w - 1), affine. Signed digits of w
// bits cover a 256-bit scalar in kBaseWindows windows, the last of which
// also takes the carry out of the one below. sm2_base_table.cc is written
// by sm2_base_table_gen.cc.
namespace gm::sm2 {

inline constexpr int kBaseWindowBits = 6;
inline constexpr int kBaseWindowEntries = 1 << (kBaseWindowBits - 1);
inline constexpr int kBaseWindows = 256 / kBaseWindowBits + 1;

extern const AffinePoint kBaseTable[kBaseWindows][kBaseWindowEntries];

}  // namespace gm::sm2

#endif
