/*
 * Runs SM2 encryption and decryption on the standard's example, on edge scalars compared with the
 * library's point multiples, and on input that has to be refused, and checks generated keys. A
 * cipher text is 0x04, x1 and y1 of 32 bytes each, then C2 as long as the message, then a 32-byte
 * C3, so it is 97 bytes longer than the message. SM2_encrypt draws its own nonce, while
 * encrypt_with_nonce takes one from a callback, which makes its output predictable. The refusal
 * tests expect 0, an untouched output buffer and an empty library error queue.
 */
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>

#include "crypto/gm/sm2/sm2_nonce.h"
#include "gm/sm2.h"
#include "gm/sm3.h"
#include "sm2_test_util.h"

namespace gm::test {
namespace {

// Returns an empty vector on failure. No successful cipher text is empty, so callers can tell the
// two apart by size.
Bytes Encrypt(int nid, const Bytes& m, const KeyPair& key) {
  Bytes out(m.size() + SM2_CIPHERTEXT_OVERHEAD);
  if (!SM2_encrypt(nid, m.data(), static_cast<int>(m.size()), key.x.get(),
                   key.y.get(), out.data()))
    return {};
  return out;
}

TEST(Sm2EncryptionExample, FixedNonceGivesTheStandardsCipherText) {
  for (const auto& v : Sm2Vectors("C3")) {
    SCOPED_TRACE(v.line());
    const Bytes m = v.Bytes("Msg");
    // Source is the callback and the address of nonce its state, so the object has to outlive the
    // call. It is filled with the one nonce that the example uses.
    FixedNonces nonce;
    nonce.ks.push_back(BnFromBytes(v.Bytes("K")));
    Bytes out(m.size() + SM2_CIPHERTEXT_OVERHEAD);
    ASSERT_EQ(sm2::encrypt_with_nonce(Sm2TestNid(), m.data(),
                                      static_cast<int>(m.size()),
                                      BnFromBytes(v.Bytes("PubX")).get(),
                                      BnFromBytes(v.Bytes("PubY")).get(),
                                      out.data(), FixedNonces::Source, &nonce),
              1);
    // The vectors give the coordinates without the 0x04 that marks an uncompressed point, so it is
    // put in front here.
    Bytes expected = {0x04};
    for (const char* part : {"C1x", "C1y", "C2", "C3"}) {
      const Bytes bytes = v.Bytes(part);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(out, expected);

    Bytes plain(m.size());
    ASSERT_EQ(
        SM2_decrypt(Sm2TestNid(), out.data(), static_cast<int>(out.size()),
                    BnFromBytes(v.Bytes("Priv")).get(), plain.data()),
        1);
    EXPECT_EQ(plain, m);
  }
}

// The parameter is a curve name rather than a NID. CurveNid looks it up when the test body runs,
// not while the suites are being registered.
class Sm2EncryptionOnCurve : public ::testing::TestWithParam<const char*> {};

TEST_P(Sm2EncryptionOnCurve, OneByteRoundTripsWithFreshRandomness) {
  const int nid = CurveNid(GetParam());
  const KeyPair key = GenerateKey(nid);
  const Bytes m = {0x5A};
  const Bytes c1 = Encrypt(nid, m, key), c2 = Encrypt(nid, m, key);
  // 1 + 64 + 1 + 32 = 98 bytes. This also stops the test before c1[0] is read if Encrypt failed
  // and returned nothing.
  ASSERT_EQ(c1.size(), 98u);
  EXPECT_EQ(c1[0], 0x04);
  // Same key and same message, so the nonce is the one input that can make the two differ.
  EXPECT_NE(c1, c2);
  for (const Bytes& c : {c1, c2}) {
    Bytes plain(1);
    ASSERT_EQ(SM2_decrypt(nid, c.data(), static_cast<int>(c.size()),
                          key.d.get(), plain.data()),
              1);
    EXPECT_EQ(plain, m);
  }
}

// The affine x || y of [k]G by the library, or nothing at infinity.
Bytes LibraryMultipleOfG(const EC_GROUP* group, const BIGNUM* k) {
  sm2::PointPtr point(EC_POINT_new(group));
  Bn x(BN_new()), y(BN_new());
  // Infinity is tested before the coordinates are asked for, because that request fails there.
  if (!EC_POINT_mul(group, point.get(), k, nullptr, nullptr, nullptr) ||
      EC_POINT_is_at_infinity(group, point.get()) ||
      !EC_POINT_get_affine_coordinates(group, point.get(), x.get(), y.get(), nullptr))
    return {};
  Bytes xy = Bytes32(x.get());
  const Bytes y_bytes = Bytes32(y.get());
  xy.insert(xy.end(), y_bytes.begin(), y_bytes.end());
  return xy;
}

// Scalars at the edges of the multiplications, as nonces: C1 is the
// library's [k]G (and a k of 0 or n, whose C1 would be the point at
// infinity, fails); as keys, of either sign: cipher text to [d]G decrypts.
TEST_P(Sm2EncryptionOnCurve, EdgeNoncesAndKeysMatchTheLibrarysMultiples) {
  const int nid = CurveNid(GetParam());
  // SM2_group_new gives no group for P-256, so that one comes from the library by name.
  const Group group(nid == NID_X9_62_prime256v1 ? EC_GROUP_new_by_curve_name(nid) : SM2_group_new(nid));
  ASSERT_TRUE(group);
  const BIGNUM* n = EC_GROUP_get0_order(group.get());
  const KeyPair key = GenerateKey(nid);
  const Bytes m(16, 0x3C);
  for (const Bn& k : EdgeScalars(n)) {
    SCOPED_TRACE(Hex(k.get()));
    const Bytes multiple = LibraryMultipleOfG(group.get(), k.get());
    FixedNonces nonce;
    // The nonce list owns its numbers, and k is needed again below, so it gets a copy.
    nonce.ks.push_back(BnCopy(k.get()));
    Bytes out(m.size() + SM2_CIPHERTEXT_OVERHEAD);
    const int encrypted = sm2::encrypt_with_nonce(nid, m.data(), static_cast<int>(m.size()), key.x.get(),
                                                  key.y.get(), out.data(), FixedNonces::Source, &nonce);
    // k is 0 or a multiple of n. Encryption has to fail, and there is no public key to try in the
    // second half, so the round ends here.
    if (multiple.empty()) {
      EXPECT_EQ(encrypted, 0);
      continue;
    }
    ASSERT_EQ(encrypted, 1);
    // Bytes 1 to 64 are x1 and y1, behind the leading 0x04.
    EXPECT_EQ(Bytes(out.begin() + 1, out.begin() + 65), multiple);
    Bytes plain(m.size());
    EXPECT_EQ(SM2_decrypt(nid, out.data(), static_cast<int>(out.size()), key.d.get(), plain.data()), 1);
    EXPECT_EQ(plain, m);

    // The scalar now serves as a private key. [k]G was already computed by the library and is its
    // public key, split into x and y at byte 32.
    const KeyPair edge_key{BnCopy(k.get()), BnFromBytes(Bytes(multiple.begin(), multiple.begin() + 32)),
                           BnFromBytes(Bytes(multiple.begin() + 32, multiple.end()))};
    const Bytes to_edge_key = Encrypt(nid, m, edge_key);
    Bn negative(BN_new());
    BN_sub(negative.get(), k.get(), n);
    // k - n stands for the same key modulo n and is negative when k is below n. For k = n + 1 it
    // is 1, so n is taken off once more and gives 1 - n. One extra step is enough because n is
    // above 2^255 on these curves and k fits 256 bits.
    if (BN_is_zero(negative.get()) || !BN_is_negative(negative.get())) BN_sub(negative.get(), negative.get(), n);
    for (const BIGNUM* d : {k.get(), negative.get()}) {
      // Wiped before each try, or the plain text of the try before could make the comparison pass.
      std::fill(plain.begin(), plain.end(), 0);
      EXPECT_EQ(SM2_decrypt(nid, to_edge_key.data(), static_cast<int>(to_edge_key.size()), d, plain.data()), 1);
      EXPECT_EQ(plain, m);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, Sm2EncryptionOnCurve,
                         ::testing::Values("ChinaSM2256", "ChinaSM2TEST256",
                                           "prime256v1"),
                         CurveName);

TEST(Sm2Encryption, RefusesWhatItCannotEncrypt) {
  const KeyPair key = GenerateKey(Sm2Nid());
  // Coordinates on this curve run to 48 bytes, so they do not fit the 32-byte fields of a cipher
  // text.
  const KeyPair p384 = GenerateKey(NID_secp384r1);
  Bn y1 = BnCopy(key.y.get());
  BN_add_word(y1.get(), 1);
  const Bytes m(16, 0x33);
  // mlen is given apart from m, which stays 16 bytes long in every case. The length one above the
  // maximum therefore has to be refused before the message is read.
  struct Case {
    const char* name;
    int nid, mlen;
    const BIGNUM *x, *y;
  } cases[] = {
      {"empty message", Sm2Nid(), 0, key.x.get(), key.y.get()},
      {"negative length", Sm2Nid(), -1, key.x.get(), key.y.get()},
      {"length whose bit count overflows", Sm2Nid(), SM2_MAX_MESSAGE_LENGTH + 1,
       key.x.get(), key.y.get()},
      {"public key off the curve", Sm2Nid(), 16, key.x.get(), y1.get()},
      {"coordinates over 32 bytes", NID_secp384r1, 16, p384.x.get(),
       p384.y.get()},
      {"NID of no curve", NID_sha256, 16, key.x.get(), key.y.get()},
  };
  // Emptied first so that the check after the loop sees only what these calls leave behind.
  // Library calls that fail on a bad point or NID queue errors, and those must be gone by then.
  ERR_clear_error();
  for (const Case& c : cases) {
    // The 0xAA filling shows whether a refused call wrote to its output. A buffer of zeros would
    // hide a write of zeros.
    Bytes out(m.size() + SM2_CIPHERTEXT_OVERHEAD, 0xAA);
    EXPECT_EQ(SM2_encrypt(c.nid, m.data(), c.mlen, c.x, c.y, out.data()), 0)
        << c.name;
    EXPECT_EQ(out, Bytes(out.size(), 0xAA)) << c.name;
  }
  EXPECT_EQ(ERR_peek_error(), 0u)
      << "encryption reports through its result only";
}

TEST(Sm2Decryption, RefusesForgedOrMalformedCipherTextAndKeepsOutputClean) {
  const KeyPair key = GenerateKey(Sm2Nid());
  const KeyPair other = GenerateKey(Sm2Nid());
  // 40 bytes need more than one 32-byte block of key stream. C2 then takes bytes 65 to 104 and C3
  // bytes 105 to 136, which is where the flips below land.
  const Bytes m(40, 0x61);
  const Bytes good = Encrypt(Sm2Nid(), m, key);
  ASSERT_FALSE(good.empty());
  auto flipped = [&](size_t at) {
    Bytes c = good;
    c[at] ^= 0x01;
    return c;
  };
  Bytes compressed = good;
  // 0x02 marks a compressed point. It is refused although both coordinates still follow it.
  compressed[0] = 0x02;
  // The cases fail at different stages. A wrong first byte, length or NID, or a C1 off the curve,
  // can be seen before any decryption. A change in C2 or C3, or another private key, leaves C1 a
  // proper point, so just the comparison with C3 can catch it.
  struct Case {
    const char* name;
    Bytes in;
    const BIGNUM* d;
    int nid;
  } cases[] = {
      {"first byte 0x02", compressed, key.d.get(), Sm2Nid()},
      {"bit of x1 flipped (off the curve)", flipped(5), key.d.get(), Sm2Nid()},
      {"bit of C2 flipped", flipped(65 + 7), key.d.get(), Sm2Nid()},
      {"bit of C3 flipped", flipped(good.size() - 1), key.d.get(), Sm2Nid()},
      {"another private key", good, other.d.get(), Sm2Nid()},
      {"the test curve", good, key.d.get(), Sm2TestNid()},
      {"NID of no curve", good, key.d.get(), NID_sha256},
      {"97 bytes: no message", Bytes(good.begin(), good.begin() + 97),
       key.d.get(), Sm2Nid()},
      {"96 bytes", Bytes(good.begin(), good.begin() + 96), key.d.get(),
       Sm2Nid()},
      {"one byte", Bytes(good.begin(), good.begin() + 1), key.d.get(),
       Sm2Nid()},
      {"C3 cut off", Bytes(good.begin(), good.end() - 1), key.d.get(),
       Sm2Nid()},
  };
  ERR_clear_error();
  for (const Case& c : cases) {
    // Larger than the 40-byte message, so a plain text written before the check of C3 would show.
    Bytes out(good.size(), 0xAA);
    EXPECT_EQ(SM2_decrypt(c.nid, c.in.data(), static_cast<int>(c.in.size()),
                          c.d, out.data()),
              0)
        << c.name;
    EXPECT_EQ(out, Bytes(out.size(), 0xAA))
        << c.name << ": unverified plaintext left behind";
  }
  EXPECT_EQ(ERR_peek_error(), 0u)
      << "decryption reports through its result only";
}

// A cipher text built by hand around a C1 with a small x, which still fits
// 32 bytes after adding p: x + p names the same point once reduced, but is
// no field element, so the cipher text is not one the encryption can give.
TEST(Sm2Decryption, RefusesC1CoordinateNotBelowTheFieldPrime) {
  // C1 is chosen here without knowing its nonce, so the cipher text is built from the receiver's
  // side with the private key d, which gives the same shared point.
  const KeyPair key = GenerateKey(Sm2Nid());
  const Group group(SM2_group_new(Sm2Nid()));
  ASSERT_TRUE(group);
  sm2::PointPtr c1(EC_POINT_new(group.get()));
  Bn x(BN_new()), y(BN_new());
  // A candidate x with no point on the curve makes the library queue an error. The mark lets those
  // be dropped after the loop without touching older ones.
  ERR_set_mark();
  for (BN_ULONG candidate = 1;; ++candidate) {
    // About half of all x values have a point, so the search ends after a few tries. The bound
    // keeps a broken group from looping forever, and keeps x far below 2^256 - p, so x + p still
    // fits 32 bytes.
    ASSERT_LT(candidate, 1000u);
    BN_set_word(x.get(), candidate);
    if (EC_POINT_set_compressed_coordinates(group.get(), c1.get(), x.get(), 0,
                                            nullptr))
      break;
  }
  ERR_pop_to_mark();
  ASSERT_TRUE(EC_POINT_get_affine_coordinates(group.get(), c1.get(), nullptr,
                                              y.get(), nullptr));
  sm2::PointPtr shared(EC_POINT_new(group.get()));
  Bn x2(BN_new()), y2(BN_new());
  // The shared point is [d]C1, and its coordinates x2 and y2 feed both the key stream and C3.
  ASSERT_TRUE(EC_POINT_mul(group.get(), shared.get(), nullptr, c1.get(),
                           key.d.get(), nullptr));
  ASSERT_TRUE(EC_POINT_get_affine_coordinates(group.get(), shared.get(),
                                              x2.get(), y2.get(), nullptr));
  Bytes x2y2 = Bytes32(x2.get());
  const Bytes y2_bytes = Bytes32(y2.get());
  x2y2.insert(x2y2.end(), y2_bytes.begin(), y2_bytes.end());

  const Bytes m = {'f', 'i', 'e', 'l', 'd'};
  Bytes c2(m.size());
  // The length is in bits: 5 bytes of message ask for 40.
  ASSERT_EQ(SM2_KDF(x2y2.data(), 64, 8 * m.size(), c2.data()), 1);
  for (size_t i = 0; i < m.size(); ++i) c2[i] ^= m[i];
  // C3 is SM3(x2 || message || y2), with the message between the two coordinates: 32 + 5 + 32 = 69
  // bytes.
  Bytes hashed(x2y2.begin(), x2y2.begin() + 32);
  hashed.insert(hashed.end(), m.begin(), m.end());
  hashed.insert(hashed.end(), y2_bytes.begin(), y2_bytes.end());
  Bytes c3(32);
  SM3_digest(hashed.data(), hashed.size(), c3.data());

  // Only the encoding of x1 differs between the two cipher texts. y1, C2 and C3 are shared, so a
  // different outcome can come from nothing else.
  const auto cipher_text = [&](const BIGNUM* c1x) {
    Bytes c = {0x04};
    for (const Bytes& part : {Bytes32(c1x), Bytes32(y.get()), c2, c3})
      c.insert(c.end(), part.begin(), part.end());
    return c;
  };
  Bn x_plus_p(BN_new());
  ASSERT_TRUE(BN_add(x_plus_p.get(), x.get(), EC_GROUP_get0_field(group.get())));
  ASSERT_LE(BN_num_bits(x_plus_p.get()), 256);

  Bytes plain(m.size());
  // The control: it has to decrypt, which shows that the hand-made C2 and C3 are right. Without it
  // the refusal below could be due to a mistake in building them.
  const Bytes canonical = cipher_text(x.get());
  ASSERT_EQ(SM2_decrypt(Sm2Nid(), canonical.data(),
                        static_cast<int>(canonical.size()), key.d.get(),
                        plain.data()),
            1);
  EXPECT_EQ(plain, m);
  const Bytes aliased = cipher_text(x_plus_p.get());
  EXPECT_EQ(SM2_decrypt(Sm2Nid(), aliased.data(),
                        static_cast<int>(aliased.size()), key.d.get(),
                        plain.data()),
            0);
}

TEST(Sm2KeyGeneration, KeysLieOnTheirCurveAndBelowNMinusOne) {
  ERR_clear_error();
  for (int nid : {Sm2Nid(), Sm2TestNid(), NID_X9_62_prime256v1}) {
    SCOPED_TRACE(nid);
    const KeyPair key = GenerateKey(nid);
    EXPECT_EQ(SM2_point_is_on_curve(key.x.get(), key.y.get(), nid), 1);
    Group group(nid == NID_X9_62_prime256v1 ? EC_GROUP_new_by_curve_name(nid)
                                            : SM2_group_new(nid));
    // The limit is n - 1, and d has to be strictly below it, so it lies in 1 to n - 2. SM2 signing
    // inverts 1 + d modulo n, and d = n - 1 would make that 0.
    Bn limit = BnCopy(EC_GROUP_get0_order(group.get()));
    BN_sub_word(limit.get(), 1);
    EXPECT_FALSE(BN_is_zero(key.d.get()));
    EXPECT_LT(BN_cmp(key.d.get(), limit.get()), 0);
    // The public key is [d]G.
    EC_POINT* p = EC_POINT_new(group.get());
    Bn x(BN_new()), y(BN_new());
    EC_POINT_mul(group.get(), p, key.d.get(), nullptr, nullptr, nullptr);
    EC_POINT_get_affine_coordinates(group.get(), p, x.get(), y.get(), nullptr);
    EC_POINT_free(p);
    EXPECT_EQ(BN_cmp(x.get(), key.x.get()), 0);
    EXPECT_EQ(BN_cmp(y.get(), key.y.get()), 0);
  }
  Bn d(BN_new()), x(BN_new()), y(BN_new());
  // A NID of no curve and a missing output number are both refused with 0, again without leaving
  // an error in the queue.
  EXPECT_EQ(SM2_generate_key_bn(d.get(), x.get(), y.get(), NID_sha256), 0);
  EXPECT_EQ(SM2_generate_key_bn(d.get(), nullptr, y.get(), Sm2Nid()), 0);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

}  // namespace
}  // namespace gm::test
