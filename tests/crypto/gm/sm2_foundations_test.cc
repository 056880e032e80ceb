/*
 * Checks the helpers that SM2 rests on: numbers to and from 32 bytes, the all-zero test, curve
 * membership, the key derivation function and the hash Z of a signer's identity. Expected values
 * come from outside the tested code where it matters: the library's SM3 and its built-in SM2
 * curve, or the standard's example. Most tests walk a table of cases around a length or range
 * limit. Output buffers start as 0xAA, so that what a call wrote, and what it left alone, can both
 * be compared.
 */
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>

#include "gm/sm2.h"
#include "sm2_test_util.h"

namespace gm::test {
namespace {

// The library's own SM3, as an independent reference.
Bytes ReferenceSm3(const Bytes& data) {
  // Uses EXPECT rather than ASSERT, since ASSERT cannot return from a function that yields a
  // value.
  Bytes md(32);
  unsigned int len = 0;
  EXPECT_TRUE(EVP_Digest(data.data(), data.size(), md.data(), &len,
                         EVP_get_digestbyname("SM3"), nullptr));
  return md;
}

TEST(Sm2Bn2Bin32, WritesLeftPaddedMagnitudeOrRefusesWideValues) {
  // The sign is dropped, so -1234 gives the bytes of 1234. The last row is 2^256, the smallest
  // number that needs 33 bytes.
  struct Case {
    const char* hex;
    int result;
    const char* expected;  // 32 bytes as hex
  } cases[] = {
      {"0", 1,
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"-1234", 1,
       "0000000000000000000000000000000000000000000000000000000000001234"},
      {"7F"
       "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
       1, "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 1,
       "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {"1"
       "0000000000000000000000000000000000000000000000000000000000000000",
       0, "0000000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // The padding zeros have to be written, not found there. The refused row expects zeros as
    // well, so on failure this function clears its output instead of leaving it alone.
    Bytes out(32, 0xAA);
    EXPECT_EQ(SM2_bn2bin32(BnFromHex(c.hex).get(), out.data()), c.result);
    EXPECT_EQ(out, vorn::test::HexToBytes(c.expected));
  }
}

TEST(Sm2DigestToBn, KeepsAtMostTheLeftmost32Bytes) {
  // Filled with 1, 2, 3 and so on. The first byte is not zero, so the byte count of the number
  // equals the count of bytes used.
  Bytes data(64);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i + 1);
  // 33 and 64 have to give the same number as 32, because the bytes after the 32nd are ignored.
  for (int len : {0, 20, 32, 33, 64}) {
    SCOPED_TRACE(len);
    const int used = len > 32 ? 32 : len;
    Bn out(BN_new());
    // A leftover value, so that length 0 passes only if the number is really set to 0.
    BN_set_word(out.get(), 99);
    ASSERT_EQ(SM2_digest_to_bn(data.data(), len, out.get()), 1);
    EXPECT_EQ(
        BN_cmp(out.get(),
               BnFromBytes(Bytes(data.begin(), data.begin() + used)).get()),
        0);
    EXPECT_EQ(BN_num_bytes(out.get()), used);
  }
  Bn out(BN_new());
  // A negative length is refused, unlike length 0, which is a valid empty digest.
  EXPECT_EQ(SM2_digest_to_bn(data.data(), -1, out.get()), 0);
  EXPECT_EQ(SM2_digest_to_bn(data.data(), 32, nullptr), 0);
}

TEST(Sm2IsAllZero, FindsAnyNonZeroByte) {
  Bytes zeros(40, 0);
  EXPECT_EQ(SM2_is_all_zero(zeros.data(), 40), 1);
  // With no bytes to look at the answer is 1, and a negative length counts as none.
  EXPECT_EQ(SM2_is_all_zero(zeros.data(), 0), 1);
  EXPECT_EQ(SM2_is_all_zero(zeros.data(), -5), 1);
  // The first, an inner and the last byte, so that a scan which stops early or starts late is
  // caught.
  for (size_t at : {0, 17, 39}) {
    Bytes one = zeros;
    one[at] = 0x01;
    EXPECT_EQ(SM2_is_all_zero(one.data(), 40), 0) << at;
  }
}

TEST(Sm2PointIsOnCurve, TestsAgainstTheNamedCurve) {
  Group sm2(SM2_group_new(Sm2Nid()));
  ASSERT_TRUE(sm2);
  const EC_POINT* g = EC_GROUP_get0_generator(sm2.get());
  Bn gx(BN_new()), gy(BN_new()), gy1(BN_new());
  ASSERT_TRUE(EC_POINT_get_affine_coordinates(sm2.get(), g, gx.get(), gy.get(),
                                              nullptr));
  BN_add(gy1.get(), gy.get(), BN_value_one());
  // Coordinates count modulo p, as the library's point setter reads them.
  const BIGNUM* p = EC_GROUP_get0_field(sm2.get());
  // x + p and y - p name the same point as G once reduced, so they have to pass although one is
  // above p and the other negative.
  Bn gx_plus_p(BN_new()), gy_minus_p(BN_new()), gx_wide(BN_new());
  BN_add(gx_plus_p.get(), gx.get(), p);
  BN_sub(gy_minus_p.get(), gy.get(), p);
  // Multiplying x by 2^300 gives a number of far more than 256 bits whose residue is another x. It
  // has to be reduced as a whole, since cutting it to 32 bytes would test a different number.
  BN_lshift(gx_wide.get(), gx.get(), 300);
  Group p256(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  Bn px(BN_new()), py(BN_new());
  ASSERT_TRUE(EC_POINT_get_affine_coordinates(
      p256.get(), EC_GROUP_get0_generator(p256.get()), px.get(), py.get(),
      nullptr));
  // The function takes the NID of any curve, P-256 included, and answers 0 for a NID that names
  // none, just as it does for a point off the curve.
  struct Case {
    const char* name;
    const BIGNUM *x, *y;
    int nid, result;
  } cases[] = {
      {"G on its curve", gx.get(), gy.get(), Sm2Nid(), 1},
      {"G on the test curve", gx.get(), gy.get(), Sm2TestNid(), 0},
      {"G moved off the curve", gx.get(), gy1.get(), Sm2Nid(), 0},
      {"G with x + p", gx_plus_p.get(), gy.get(), Sm2Nid(), 1},
      {"G with y - p, negative", gx.get(), gy_minus_p.get(), Sm2Nid(), 1},
      {"G with x shifted past 256 bits", gx_wide.get(), gy.get(), Sm2Nid(), 0},
      {"P-256 base point", px.get(), py.get(), NID_X9_62_prime256v1, 1},
      {"NID of no curve", gx.get(), gy.get(), NID_sha256, 0},
      {"NID_undef", gx.get(), gy.get(), NID_undef, 0},
  };
  // Looking up a NID of no curve makes the library queue errors, so the queue is emptied here and
  // has to be empty again after the loop.
  ERR_clear_error();
  for (const Case& c : cases)
    EXPECT_EQ(SM2_point_is_on_curve(c.x, c.y, c.nid), c.result) << c.name;
  EXPECT_EQ(ERR_peek_error(), 0u) << "the test reports through its result only";
}

TEST(Sm2Kdf, WritesWholeBytesOfTheCounterModeHash) {
  const Bytes z =
      vorn::test::HexToBytes("00112233445566778899AABBCCDDEEFF0123");
  Bytes stream;  // SM3(z || 1) || SM3(z || 2) from the library's SM3
  for (uint8_t ct = 1; ct <= 2; ++ct) {
    Bytes input = z;
    // The counter is four bytes, high byte first, and starts at 1. It is appended to z anew for
    // each 32-byte block.
    input.insert(input.end(), {0, 0, 0, ct});
    const Bytes block = ReferenceSm3(input);
    stream.insert(stream.end(), block.begin(), block.end());
  }
  // klen counts bits and is rounded down to whole bytes: 255 gives 31 bytes, 263 gives 32, and 264
  // gives 33, the first length here that needs the second block. Zero is refused, while 7 succeeds
  // and writes nothing.
  struct Case {
    unsigned int klen;
    int result;
    size_t written;
  } cases[] = {{0, 0, 0},    {7, 1, 0},    {8, 1, 1},
               {255, 1, 31}, {256, 1, 32}, {257, 1, 32},
               {263, 1, 32}, {264, 1, 33}, {512, 1, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.klen);
    Bytes out(80, 0xAA);
    EXPECT_EQ(SM2_KDF(z.data(), z.size(), c.klen, out.data()), c.result);
    Bytes expected(stream.begin(), stream.begin() + c.written);
    // The rest of the 80 bytes has to stay 0xAA, so writing a full last block when only part was
    // asked for would fail.
    expected.resize(80, 0xAA);
    EXPECT_EQ(out, expected);
  }
}

TEST(Sm2ComputeZ, MatchesTheStandardsExample) {
  const auto curve = Sm2Vectors("P");
  // One stanza supplies a, b and G for all the Z examples, so there must be exactly one to index.
  ASSERT_EQ(curve.size(), 1u);
  for (const auto& v : Sm2Vectors("Z")) {
    SCOPED_TRACE(v.line());
    const Bytes id = v.Bytes("Id");
    Bytes z(32);
    ASSERT_EQ(SM2_compute_Z(id.data(), id.size(),
                            BnFromBytes(curve[0].Bytes("A")).get(),
                            BnFromBytes(curve[0].Bytes("B")).get(),
                            BnFromBytes(curve[0].Bytes("Gx")).get(),
                            BnFromBytes(curve[0].Bytes("Gy")).get(),
                            BnFromBytes(v.Bytes("PubX")).get(),
                            BnFromBytes(v.Bytes("PubY")).get(), z.data()),
              1);
    EXPECT_EQ(z, v.Bytes("Z"));
  }
}

// Z over the recommended curve as the library's own group holds it.
class Sm2ZOnRecommendedCurve : public ::testing::Test {
 protected:
  // Takes a, b and G from the library's built-in curve and not from SM2_group_new, so the default
  // form is compared with parameters from another source.
  void SetUp() override {
    Group group(EC_GROUP_new_by_curve_name(NID_sm2));
    ASSERT_TRUE(group);
    ASSERT_TRUE(
        EC_GROUP_get_curve(group.get(), nullptr, a.get(), b.get(), nullptr));
    ASSERT_TRUE(EC_POINT_get_affine_coordinates(
        group.get(), EC_GROUP_get0_generator(group.get()), gx.get(), gy.get(),
        nullptr));
    key = GenerateKey(Sm2Nid());
  }
  // y is fixed to that of the generated key. The tests vary just the identifier and the x
  // coordinate.
  int ComputeZ(const Bytes& id, const BIGNUM* xA, unsigned char* z) {
    return SM2_compute_Z(id.data(), id.size(), a.get(), b.get(), gx.get(),
                         gy.get(), xA, key.y.get(), z);
  }
  Bn a{BN_new()}, b{BN_new()}, gx{BN_new()}, gy{BN_new()};
  KeyPair key;
};

TEST_F(Sm2ZOnRecommendedCurve, DefaultUsesTheDefaultIdentifierAndCurve) {
  Bytes expected(32), z(32);
  // Copied by length, so no terminating zero gets into the hash.
  const Bytes id(SM2_DEFAULT_ID, SM2_DEFAULT_ID + SM2_DEFAULT_ID_LENGTH);
  ASSERT_EQ(ComputeZ(id, key.x.get(), expected.data()), 1);
  ASSERT_EQ(SM2_compute_Z_default(Bytes32(key.x.get()).data(),
                                  Bytes32(key.y.get()).data(), z.data()),
            1);
  EXPECT_EQ(z, expected);
}

TEST_F(Sm2ZOnRecommendedCurve, RefusesWhatItCannotHashFaithfully) {
  // 2^256, the smallest number that no longer fits the 32 bytes a coordinate has in the hash
  // input.
  const Bn wide = BnFromHex(
      "1"
      "0000000000000000000000000000000000000000000000000000000000000000");
  // ENTL holds the identifier's length in bits in two bytes. 8191 bytes give 65528, which fits,
  // but 8192 give 65536, which would wrap to 0 and hash as if the identifier were empty.
  struct Case {
    const char* name;
    size_t idlen;
    const BIGNUM* xA;
    int result;
  } cases[] = {
      {"longest identifier", SM2_MAX_ID_LENGTH, key.x.get(), 1},
      {"identifier whose bit length wraps ENTL", SM2_MAX_ID_LENGTH + 1,
       key.x.get(), 0},
      {"coordinate over 256 bits", 16, wide.get(), 0},
  };
  for (const Case& c : cases) {
    Bytes z(32, 0xAA);
    EXPECT_EQ(ComputeZ(Bytes(c.idlen, 'A'), c.xA, z.data()), c.result)
        << c.name;
    // Works in both directions: a refused call must leave z as it was, and a successful one must
    // have changed it.
    EXPECT_EQ(z == Bytes(32, 0xAA), c.result == 0)
        << c.name << ": z written only on success";
  }
}

}  // namespace
}  // namespace gm::test
