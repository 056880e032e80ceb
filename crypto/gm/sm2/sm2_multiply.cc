#include "sm2_multiply.h"

#include <openssl/crypto.h>

#include "sm2_base_table.h"

namespace gm::sm2 {
namespace {

// Windows of five bits for a variable point: 52 of them cover 256 bits and
// the carry, against a table of [1]P to [16]P.
constexpr int kWindowBits = 5;
constexpr int kWindows = 52;
constexpr int kTableSize = 16;

// The `count` bits of `k` from bit `low` up; bit -1 reads as zero. `low` is
// public and at most 255.
Limb WindowBits(const Scalar& k, int low, int count) {
  if (low < 0) return WindowBits(k, 0, count - 1) << 1;
  const int limb = low / kLimbBits;
  const int shift = low % kLimbBits;
  Limb bits = k.limb[limb] >> shift;
  if (shift + count > kLimbBits && limb + 1 < kLimbs) bits |= k.limb[limb + 1] << (kLimbBits - shift);
  return bits & ((Limb{1} << count) - 1);
}

// A signed digit: its magnitude and a mask that is all ones when it is
// negative.
struct Digit {
  Limb magnitude;
  Limb negative;
};

// Digit `index` of `k` in Booth's recoding with windows of `bits` bits:
// k = sum of d_i 2^(bits i) with every d_i in [-2^(bits-1), 2^(bits-1)].
// d_i takes the window's bits with the bit below added and its top bit
// counted negative: d_i = b(i bits - 1) + (window) - 2^bits b(top).
Digit BoothDigit(const Scalar& k, int index, int bits) {
  const Limb window = WindowBits(k, bits * index - 1, bits + 1);
  const Limb sum = (window & 1) + (window >> 1);
  const Limb negative = Mask(window >> bits);
  const Limb magnitude = (((Limb{1} << bits) - sum) & negative) | (sum & ~negative);
  return {magnitude, negative};
}

void OrMasked(Limb mask, const FieldElement& from, FieldElement* to) {
  for (int i = 0; i < kLimbs; ++i) to->limb[i] |= from.limb[i] & mask;
}
void OrMasked(Limb mask, const AffinePoint& from, AffinePoint* to) {
  OrMasked(mask, from.x, &to->x);
  OrMasked(mask, from.y, &to->y);
}
void OrMasked(Limb mask, const JacobianPoint& from, JacobianPoint* to) {
  OrMasked(mask, from.x, &to->x);
  OrMasked(mask, from.y, &to->y);
  OrMasked(mask, from.z, &to->z);
}

// table[magnitude - 1] with the digit's sign applied, read by a scan of
// every entry so that the memory touched does not depend on the digit. A
// magnitude of zero gives all zeros.
template <typename Point, int N>
Point Lookup(const Point (&table)[N], const Digit& digit) {
  Point entry = {};
  for (int j = 0; j < N; ++j) OrMasked(IsZeroLimb(digit.magnitude - (j + 1)), table[j], &entry);
  entry.y = Select(digit.negative, FeNeg(entry.y), entry.y);
  return entry;
}

}  // namespace

// The sum of the windows' table entries, lowest first, with no doubling.
// Before window i of w bits the sum lies strictly between [-2^(w i)]G and
// [2^(w i)]G, and the entry is [d 2^(w i)]G with 1 <= |d| <= 2^(w - 1):
// below the last window the two scalars differ by less than n and are not
// equal, so the mixed addition never meets equal points there. In the last
// window the sum comes close to the order, so its addition is guarded.
JacobianPoint BaseMultiply(const Scalar& k) {
  JacobianPoint sum = {};
  AffinePoint entry;
  for (int i = 0; i < kBaseWindows; ++i) {
    const Digit digit = BoothDigit(k, i, kBaseWindowBits);
    entry = Lookup(kBaseTable[i], digit);
    const JacobianPoint next =
        i + 1 < kBaseWindows ? PointAddAffine(sum, entry) : PointAdd(sum, ToJacobian(entry));
    sum = SelectPoint(IsZeroLimb(digit.magnitude), sum, next);
  }
  OPENSSL_cleanse(&entry, sizeof(entry));
  return sum;
}

// Left to right: five doublings, then the window's entry. Before the last
// window the running point is [32 a]p with 0 <= 32 a < n - 16 and the entry
// is [d]p with |d| <= 16, so the two are never equal; only the last
// addition can meet equal points (for k = n - 6, for one) and needs
// PointAdd.
JacobianPoint PointMultiply(const Scalar& k, const AffinePoint& p) {
  JacobianPoint table[kTableSize];  // table[j] = [j + 1]p
  table[0] = ToJacobian(p);
  for (int j = 1; j < kTableSize; ++j)
    table[j] = j % 2 == 1 ? PointDouble(table[j / 2]) : PointAddDistinct(table[j - 1], table[0]);
  // The top window holds bits 254 and 255 only, so its digit is 0 to 2.
  JacobianPoint entry = Lookup(table, BoothDigit(k, kWindows - 1, kWindowBits));
  JacobianPoint sum = entry;
  for (int i = kWindows - 2; i >= 0; --i) {
    for (int j = 0; j < kWindowBits; ++j) sum = PointDouble(sum);
    entry = Lookup(table, BoothDigit(k, i, kWindowBits));
    sum = i > 0 ? PointAddDistinct(sum, entry) : PointAdd(sum, entry);
  }
  OPENSSL_cleanse(&entry, sizeof(entry));
  OPENSSL_cleanse(table, sizeof(table));
  return sum;
}

}  // namespace gm::sm2
