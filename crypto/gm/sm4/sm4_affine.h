#ifndef VORN_CRYPTO_GM_SM4_SM4_AFFINE_H
#define VORN_CRYPTO_GM_SM4_SM4_AFFINE_H

#include <array>
#include <cstdint>

#include "sm4/sm4_transforms.h"

// The SM4 S-box is A * inv(A * x + c) + c, inversion taken in GF(2^8) modulo
// x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1. A field isomorphism carries that
// inversion onto the one in the AES field, so the S-box can run through the
// AES or GFNI instructions with affine maps before and after, and with no
// table lookup by secret data. Everything here is derived at compile time
// from those definitions and checked against the S-box table.
namespace gm::internal::affine {

// A linear map on bytes over GF(2): output bit i is the parity of
// `row[i] & x`.
struct BitMatrix {
  std::array<uint8_t, 8> row{};
};

constexpr uint8_t Apply(const BitMatrix &m, uint8_t x) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) {
    uint8_t bits = m.row[i] & x, parity = 0;
    for (; bits != 0; bits &= bits - 1) parity ^= 1;
    out |= parity << i;
  }
  return out;
}

// The matrix of a linear map given by its images of the unit vectors.
constexpr BitMatrix FromColumns(const std::array<uint8_t, 8> &column) {
  BitMatrix m;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) m.row[i] |= ((column[j] >> i) & 1) << j;
  return m;
}

// `a` after `b`.
constexpr BitMatrix Compose(const BitMatrix &a, const BitMatrix &b) {
  std::array<uint8_t, 8> column{};
  for (int j = 0; j < 8; ++j) column[j] = Apply(a, Apply(b, uint8_t(1u << j)));
  return FromColumns(column);
}

constexpr BitMatrix Add(const BitMatrix &a, const BitMatrix &b) {
  BitMatrix m;
  for (int i = 0; i < 8; ++i) m.row[i] = a.row[i] ^ b.row[i];
  return m;
}

// The inverse of a bijective map, by inverting its table.
constexpr BitMatrix Inverse(const BitMatrix &m) {
  std::array<uint8_t, 8> column{};
  for (int x = 0; x < 256; ++x)
    for (int j = 0; j < 8; ++j)
      if (Apply(m, uint8_t(x)) == (1u << j)) column[j] = uint8_t(x);
  return FromColumns(column);
}

template <typename Map>
constexpr BitMatrix Linear(Map map) {
  std::array<uint8_t, 8> column{};
  for (int j = 0; j < 8; ++j) column[j] = map(uint8_t(1u << j));
  return FromColumns(column);
}

constexpr uint8_t Rotl8(uint8_t x, int n) {
  return uint8_t(x << n | x >> ((8 - n) & 7));
}

constexpr uint8_t FieldMul(uint8_t a, uint8_t b, unsigned poly) {
  unsigned r = 0, x = a;
  for (; b != 0; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
  }
  return uint8_t(r);
}

// x^254, which is the inverse of x and maps 0 to 0.
constexpr uint8_t FieldInv(uint8_t x, unsigned poly) {
  uint8_t result = 1, square = x;
  for (int e = 254; e != 0; e >>= 1) {
    if (e & 1) result = FieldMul(result, square, poly);
    square = FieldMul(square, square, poly);
  }
  return result;
}

constexpr unsigned kSm4Field = 0x1F5;
constexpr unsigned kAesField = 0x11B;

// The SM4 S-box's own affine map and constant.
constexpr BitMatrix kSm4A = [] {
  BitMatrix m;
  for (int i = 0; i < 8; ++i) m.row[i] = Rotl8(0xA7, i);
  return m;
}();
constexpr uint8_t kSm4C = 0xD3;

// The AES S-box is kAesM * inv(x) + 0x63 in the AES field.
constexpr BitMatrix kAesM = Linear([](uint8_t b) {
  return uint8_t(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4));
});
constexpr uint8_t kAesC = 0x63;

// The isomorphism from the SM4 field onto the AES field: it sends the SM4
// field's generator x to the first root of its polynomial in the AES field.
constexpr BitMatrix kToAesField = [] {
  uint8_t root = 0;
  for (unsigned r = 2; r < 256 && root == 0; ++r) {
    uint8_t value = 0, power = 1;
    for (int i = 0; i <= 8; ++i) {
      if ((kSm4Field >> i) & 1) value ^= power;
      power = FieldMul(power, uint8_t(r), kAesField);
    }
    if (value == 0) root = uint8_t(r);
  }
  std::array<uint8_t, 8> column{};
  uint8_t power = 1;
  for (int j = 0; j < 8; ++j, power = FieldMul(power, root, kAesField))
    column[j] = power;
  return FromColumns(column);
}();

// The map into the AES field that the SM4 S-box's inversion sees: for a
// byte x, kIn * x + kInC is the inversion's input in the AES field.
constexpr BitMatrix kIn = Compose(kToAesField, kSm4A);
constexpr uint8_t kInC = Apply(kToAesField, kSm4C);
constexpr BitMatrix kInInverse = Inverse(kIn);

// From the AES field's inverse back to the S-box output:
// S(x) = kOut * inv(kIn * x + kInC) + kSm4C.
constexpr BitMatrix kOut = Compose(kSm4A, Inverse(kToAesField));
// From the AES S-box's output instead: S(x) = kOutAes * z + kOutAesC, where
// z is the AES S-box of kIn * x + kInC.
constexpr BitMatrix kOutAes = Compose(kOut, Inverse(kAesM));
constexpr uint8_t kOutAesC = Apply(kOutAes, kAesC) ^ kSm4C;

constexpr bool DerivationMatchesSbox() {
  for (int x = 0; x < 256; ++x) {
    const uint8_t in = Apply(kIn, uint8_t(x)) ^ kInC;
    const uint8_t inverse = FieldInv(in, kAesField);
    const uint8_t aes = Apply(kAesM, inverse) ^ kAesC;
    if (Apply(kOut, inverse) != (kSm4Sbox[x] ^ kSm4C)) return false;
    if ((Apply(kOutAes, aes) ^ kOutAesC) != kSm4Sbox[x]) return false;
  }
  return true;
}
static_assert(DerivationMatchesSbox());

// The round's linear transform L, split by how far it moves each byte of a
// word: L(w) is the XOR over bytes b at position j (0 the least significant)
// of kLPart[k](b) placed at position j + k (mod 4). The two-bit rotations
// carry the top two bits of a byte into the next one.
constexpr BitMatrix kIdentity = Linear([](uint8_t b) { return b; });
constexpr BitMatrix kShiftUp2 = Linear([](uint8_t b) { return uint8_t(b << 2); });
constexpr BitMatrix kShiftDown6 = Linear([](uint8_t b) { return uint8_t(b >> 6); });
constexpr std::array<BitMatrix, 4> kLPart = {
    Add(kIdentity, kShiftUp2),    // b and the main part of b <<< 2
    Add(kShiftDown6, kShiftUp2),  // carry of <<< 2, main part of <<< 10
    Add(kShiftDown6, kShiftUp2),  // carry of <<< 10, main part of <<< 18
    Add(kShiftDown6, kIdentity),  // carry of <<< 18, and <<< 24
};

// Both sides are linear, so agreeing on the 32 unit words is agreeing on
// every word.
constexpr bool LPartsMatchL() {
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t w = uint32_t{1} << bit;
    uint32_t parts = 0;
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        parts ^= uint32_t{Apply(kLPart[k], uint8_t(w >> 8 * j))}
                 << (8 * ((j + k) % 4));
    if (parts != L(w)) return false;
  }
  return true;
}
static_assert(LPartsMatchL());

// The fast paths keep the cipher state as kIn applied to every byte, so that
// the inversion's input is the XOR of state words and a round key, with no
// map in front of it. A round then adds to a state word
//   kIn(L(S(x))) = XOR over k of (kRound[k] * v) rotated left by 8k bits,
// plus a constant byte in every position, where v is the AES inverse (GFNI)
// or the AES S-box (AES-NI) of the input. kLPart[1] = kLPart[2], so three
// maps cover the four rotations.
constexpr std::array<BitMatrix, 3> RoundMaps(const BitMatrix &out) {
  return {Compose(kIn, Compose(kLPart[0], out)),
          Compose(kIn, Compose(kLPart[1], out)),
          Compose(kIn, Compose(kLPart[3], out))};
}
// L of a word whose four bytes are all b is that word rotated by two bits.
constexpr uint8_t RoundConstant(uint8_t out_constant) {
  return Apply(kIn, Rotl8(out_constant, 2));
}

// The 16-entry tables of a map for four-bit halves (PSHUFB lookups): the map
// of a byte is lo[x & 15] ^ hi[x >> 4].
struct NibbleTables {
  std::array<uint8_t, 16> lo{}, hi{};
};
constexpr NibbleTables Nibbles(const BitMatrix &m, uint8_t constant = 0) {
  NibbleTables t;
  for (int n = 0; n < 16; ++n) {
    t.lo[n] = Apply(m, uint8_t(n)) ^ constant;
    t.hi[n] = Apply(m, uint8_t(n << 4));
  }
  return t;
}

// The matrix operand of GF2P8AFFINEQB: byte 7 - i holds row i.
constexpr uint64_t GfniMatrix(const BitMatrix &m) {
  uint64_t q = 0;
  for (int i = 0; i < 8; ++i) q |= uint64_t{m.row[i]} << (8 * (7 - i));
  return q;
}

}  // namespace gm::internal::affine

#endif  // VORN_CRYPTO_GM_SM4_SM4_AFFINE_H
