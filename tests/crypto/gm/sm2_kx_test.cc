// Builds EC_KEY objects, whose API is deprecated in 3.0.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/err.h>

#include <memory>
#include <string>

#include "gm/sm2.h"
#include "gm/sm2_kx.h"
#include "sm2_test_util.h"

namespace gm::test {
namespace {

struct EcKeyFree {
  void operator()(EC_KEY* key) const { EC_KEY_free(key); }
};
using EcKey = std::unique_ptr<EC_KEY, EcKeyFree>;
using Point = sm2::PointPtr;

// The point (x, y) of the SM2 curve `nid`, computed by the library.
Point MakePoint(const EC_GROUP* group, const BIGNUM* x, const BIGNUM* y) {
  // The smart pointer owns the point before the coordinates are set, so the throw below frees it.
  // EC_POINT_set_affine_coordinates fails for coordinates that do not satisfy the curve equation,
  // so this helper cannot hand out a point off the curve.
  Point point(EC_POINT_new(group));
  if (!EC_POINT_set_affine_coordinates(group, point.get(), x, y, nullptr))
    throw std::runtime_error("not a point");
  return point;
}

// An EC key on `group` with the public key (x, y) and, unless null, the
// private key d.
EcKey MakeEcKey(const EC_GROUP* group, const KeyPair& pair, bool with_private) {
  EcKey key(EC_KEY_new());
  Point pub = MakePoint(group, pair.x.get(), pair.y.get());
  // The group has to come first, because the public and private key setters need it to be present.
  // Both setters store copies, so `pub` can be freed on return and `pair` keeps its own numbers.
  // With `with_private` false the && stops before the last setter, which leaves a key with a
  // public half alone.
  if (!EC_KEY_set_group(key.get(), group) ||
      !EC_KEY_set_public_key(key.get(), pub.get()) ||
      (with_private && !EC_KEY_set_private_key(key.get(), pair.d.get())))
    throw std::runtime_error("cannot build the EC key");
  return key;
}

// Draws the pair with the code under test, not with the library; the
// EphemeralKeyIsANonZeroScalarAndItsPoint test is what ties the result back to the library. A
// failure throws because gtest's ASSERT macros cannot be used in a function that returns a value.
KeyPair Ephemeral(int nid) {
  KeyPair pair{Bn(BN_new()), Bn(BN_new()), Bn(BN_new())};
  if (!SM2_kx_gen_ephemeral(pair.d.get(), pair.x.get(), pair.y.get(), nid))
    throw std::runtime_error("no ephemeral key");
  return pair;
}

// [k]G on `group`, by the library.
void LibraryMulG(const EC_GROUP* group, const BIGNUM* k, BIGNUM* x, BIGNUM* y) {
  // An ASSERT in a void helper returns from the helper alone, so the calling test carries on with
  // x and y as they were and has to notice through its own comparisons.
  Point p(EC_POINT_new(group));
  // With the point and its scalar both null, the general sum k * G + m * Q reduces to k * G.
  ASSERT_TRUE(EC_POINT_mul(group, p.get(), k, nullptr, nullptr, nullptr));
  ASSERT_TRUE(EC_POINT_get_affine_coordinates(group, p.get(), x, y, nullptr));
}

Bn Copy(const Bn& bn) { return BnCopy(bn.get()); }

// The standard's example on the test curve: A initiates, B responds, and
// both reach the published K with the published user hashes.
TEST(Sm2KeyExchange, StandardExampleGivesTheSameKeyOnBothSides) {
  const auto vectors = Sm2Vectors("KeyBits");
  // This has to be fatal, since the next line reads element 0 and an empty list has none.
  ASSERT_EQ(vectors.size(), 1u);
  const auto& v = vectors[0];
  const int nid = Sm2TestNid();
  Group group(SM2_group_new(nid));
  ASSERT_TRUE(group);
  const Bn dA = BnFromBytes(v.Bytes("PrivA")), dB = BnFromBytes(v.Bytes("PrivB"));
  const Bn xA = BnFromBytes(v.Bytes("PubAx")), yA = BnFromBytes(v.Bytes("PubAy"));
  const Bn xB = BnFromBytes(v.Bytes("PubBx")), yB = BnFromBytes(v.Bytes("PubBy"));
  const Bn rA = BnFromBytes(v.Bytes("EphA")), rB = BnFromBytes(v.Bytes("EphB"));
  Bn x1(BN_new()), y1(BN_new()), x2(BN_new()), y2(BN_new());
  LibraryMulG(group.get(), rA.get(), x1.get(), y1.get());
  LibraryMulG(group.get(), rB.get(), x2.get(), y2.get());
  // Checks the loaded scalars and the curve against the published x coordinates before any
  // exchange runs. A mismatch here points to the vectors or the group, not to the key derivation.
  // The y coordinates used below are the ones the library computed.
  ASSERT_EQ(Bytes32(x1.get()), v.Bytes("EphAx"));
  ASSERT_EQ(Bytes32(x2.get()), v.Bytes("EphBx"));

  const Bytes idA = v.Bytes("IdA"), idB = v.Bytes("IdB");
  Bytes za(32), zb(32), za_bin(32);
  ASSERT_EQ(SM2_compute_Z_nid(nid, idA.data(), static_cast<int>(idA.size()), xA.get(),
                              yA.get(), za.data()),
            1);
  ASSERT_EQ(SM2_compute_Z_nid(nid, idB.data(), static_cast<int>(idB.size()), xB.get(),
                              yB.get(), zb.data()),
            1);
  // The byte-string form gets the same key and identifier as the first call, so its result must
  // equal `za`.
  ASSERT_EQ(SM2_compute_Z_nid_bin(nid, idA.data(), static_cast<int>(idA.size()),
                                  v.Bytes("PubAx").data(), v.Bytes("PubAy").data(),
                                  za_bin.data()),
            1);
  EXPECT_EQ(za, v.Bytes("ZA"));
  EXPECT_EQ(zb, v.Bytes("ZB"));
  EXPECT_EQ(za_bin, za);

  // KeyBits is a length in bits while the buffers below are counted in bytes. The 16-byte buffers
  // are enough for 128 bits; a vector with a longer key would need them enlarged.
  const int klen = std::stoi(v.Text("KeyBits"));
  const Bytes expected = v.Bytes("K");
  Bytes ka(16), kb(16);
  // The arguments run: own ephemeral point and scalar, own static point and scalar, first Z, then
  // the peer's ephemeral and static points, second Z.
  ASSERT_EQ(SM2_kx_compute_key(nid, x1.get(), y1.get(), rA.get(), xA.get(), yA.get(), dA.get(),
                               za.data(), x2.get(), y2.get(), xB.get(), yB.get(), zb.data(),
                               klen, ka.data()),
            1);
  // Own and peer arguments change places for B, but `za` and `zb` stay where they were. The Z
  // slots follow the roles, initiator first and responder second, not "mine" and "theirs".
  // Swapping them as well would hash the two values in another order and B would get a different
  // K.
  ASSERT_EQ(SM2_kx_compute_key(nid, x2.get(), y2.get(), rB.get(), xB.get(), yB.get(), dB.get(),
                               za.data(), x1.get(), y1.get(), xA.get(), yA.get(), zb.data(),
                               klen, kb.data()),
            1);
  EXPECT_EQ(ka, expected);
  EXPECT_EQ(kb, expected);

  Bytes ka_bin(16), kb_bin(16);
  const Bytes b_x1 = Bytes32(x1.get()), b_y1 = Bytes32(y1.get());
  const Bytes b_x2 = Bytes32(x2.get()), b_y2 = Bytes32(y2.get());
  // The vectors returned by v.Bytes are temporaries that live until the end of the full
  // expression, so the pointers taken from them stay valid for the whole call. The Z order is the
  // same as at the number level.
  ASSERT_EQ(SM2_kx_compute_key_bin(nid, b_x1.data(), b_y1.data(), v.Bytes("EphA").data(),
                                   v.Bytes("PubAx").data(), v.Bytes("PubAy").data(),
                                   v.Bytes("PrivA").data(), za.data(), b_x2.data(), b_y2.data(),
                                   v.Bytes("PubBx").data(), v.Bytes("PubBy").data(), zb.data(),
                                   klen, ka_bin.data()),
            1);
  ASSERT_EQ(SM2_kx_compute_key_bin(nid, b_x2.data(), b_y2.data(), v.Bytes("EphB").data(),
                                   v.Bytes("PubBx").data(), v.Bytes("PubBy").data(),
                                   v.Bytes("PrivB").data(), za.data(), b_x1.data(), b_y1.data(),
                                   v.Bytes("PubAx").data(), v.Bytes("PubAy").data(), zb.data(),
                                   klen, kb_bin.data()),
            1);
  EXPECT_EQ(ka_bin, expected);
  EXPECT_EQ(kb_bin, expected);
}

TEST(Sm2KeyExchangeSteps, XbarKeepsTheLow127BitsAndSetsBit127) {
  // The result is 2^127 plus x mod 2^127. In the second row x is 2^127 + 5: the low 127 bits give
  // 5, and setting bit 127 restores the input. Adding 2^127 without masking first would give 2^128
  // + 5. In the third row x is 2^255 + 3, bit 255 is dropped and 2^127 + 3 is left.
  const struct {
    const char *x, *xbar;
  } cases[] = {
      {"0", "80000000000000000000000000000000"},
      {"80000000000000000000000000000005", "80000000000000000000000000000005"},
      {"8000000000000000000000000000000000000000000000000000000000000003",
       "80000000000000000000000000000003"},
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
       "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
  };
  for (const auto& c : cases) {
    Bn out(BN_new());
    ASSERT_EQ(SM2_kx_xbar(out.get(), BnFromHex(c.x).get(), SM2_KX_W), 1) << c.x;
    EXPECT_EQ(BN_cmp(out.get(), BnFromHex(c.xbar).get()), 0) << c.x;
  }
  Bn out(BN_new());
  // A negative x and a negative width are both refused with 0.
  EXPECT_EQ(SM2_kx_xbar(out.get(), BnFromHex("-5").get(), SM2_KX_W), 0);
  EXPECT_EQ(SM2_kx_xbar(out.get(), BnFromHex("5").get(), -1), 0);
}

TEST(Sm2KeyExchangeSteps, SmallHelpers) {
  // The operands may differ in length, and digits beyond the shorter one vanish: in the third row
  // the leading 123456789 meets nothing in b, and the remaining 16 digits are masked to
  // ABCDEF0100006789. A sign is ignored and the magnitude used, so -F0F0 & FF is F0; two's
  // complement would give 10.
  const struct {
    const char *a, *b, *a_and_b;
  } ands[] = {{"0", "FF", "0"},
              {"F0F0", "FF", "F0"},
              {"123456789ABCDEF0123456789", "FFFFFFFF0000FFFF", "ABCDEF0100006789"},
              {"-F0F0", "FF", "F0"}};
  for (const auto& c : ands) {
    Bn out(BN_new());
    ASSERT_EQ(SM2_kx_bn_and(out.get(), BnFromHex(c.a).get(), BnFromHex(c.b).get()), 1);
    EXPECT_EQ(BN_cmp(out.get(), BnFromHex(c.a_and_b).get()), 0) << c.a << " & " << c.b;
  }

  // w is the smallest width with 2^w >= n, which is the bit length of n - 1. For n = 4, n - 1 = 3
  // has 2 bits; for n = 5, n - 1 = 4 has 3. The same step shows at hex 10000 (16 bits) and 10001
  // (17 bits). Taking the bit length of n itself would be one too high at each power of two.
  // Values below 2 are refused.
  const struct {
    const char* n;
    int result, w;
  } orders[] = {{"0", 0, 0},       {"1", 0, 0},        {"-9", 0, 0},
                {"2", 1, 1},       {"3", 1, 2},        {"4", 1, 2},
                {"5", 1, 3},       {"10000", 1, 16},   {"10001", 1, 17},
                {"8542D69E4C044F18E8B92435BF6FF7DD297720630485628D5AE74EE7C32E79B7", 1, 256}};
  for (const auto& c : orders) {
    // Starts at 0 so that the refused rows can expect 0 in w as well.
    int w = 0;
    EXPECT_EQ(SM2_kx_order_bits(BnFromHex(c.n).get(), &w), c.result) << c.n;
    EXPECT_EQ(w, c.w) << c.n;
  }

  // t = (d + xbar * r) mod n, in hex. The first row is 5 + 3 * 4 = 17, which is 3 mod 7. The third
  // is 9 + 10 * 11 = 119 = 17 * 7, so 0. In the last row n is 2^32 - 5, so the inputs reduce to 4,
  // 5 and 4, and 4 + 5 * 4 = 24 is hex 18.
  const struct {
    const char *d, *xbar, *r, *n, *t;
  } ts[] = {{"5", "3", "4", "7", "3"},
            {"0", "1", "0", "7", "0"},
            // Inputs beyond n are reduced.
            {"9", "A", "B", "7", "0"},
            {"FFFFFFFF", "100000000", "FFFFFFFF", "FFFFFFFB", "18"}};
  for (const auto& c : ts) {
    Bn t(BN_new());
    ASSERT_EQ(SM2_kx_compute_t(t.get(), BnFromHex(c.d).get(), BnFromHex(c.xbar).get(),
                               BnFromHex(c.r).get(), BnFromHex(c.n).get()),
              1);
    EXPECT_EQ(BN_cmp(t.get(), BnFromHex(c.t).get()), 0) << c.d << " + " << c.xbar << " * " << c.r;
  }
  Bn t(BN_new());
  // A zero modulus must be reported as a failure, since nothing can be reduced by it.
  EXPECT_EQ(SM2_kx_compute_t(t.get(), BnFromHex("1").get(), BnFromHex("1").get(),
                             BnFromHex("1").get(), BnFromHex("0").get()),
            0);
}

class Sm2KxCurves : public ::testing::TestWithParam<const char*> {
 protected:
  int nid() const { return CurveNid(GetParam()); }
};

TEST_P(Sm2KxCurves, EphemeralKeyIsANonZeroScalarAndItsPoint) {
  Group group(SM2_group_new(nid()));
  ASSERT_TRUE(group);
  // The scalar is random, so a few draws are checked on each curve: each has to lie in 1..n-1, and
  // the returned point has to be the library's multiple of G for it.
  for (int i = 0; i < 5; ++i) {
    const KeyPair eph = Ephemeral(nid());
    EXPECT_FALSE(BN_is_zero(eph.d.get()));
    EXPECT_LT(BN_cmp(eph.d.get(), EC_GROUP_get0_order(group.get())), 0);
    Bn x(BN_new()), y(BN_new());
    LibraryMulG(group.get(), eph.d.get(), x.get(), y.get());
    EXPECT_EQ(BN_cmp(x.get(), eph.x.get()), 0);
    EXPECT_EQ(BN_cmp(y.get(), eph.y.get()), 0);
  }
  Bn r(BN_new()), x(BN_new()), y(BN_new());
  // P-256 is a curve the library knows, yet it is refused because it is not one of the SM2 curves.
  EXPECT_EQ(SM2_kx_gen_ephemeral(r.get(), x.get(), y.get(), NID_X9_62_prime256v1), 0);
}

// Either of the peer's points moved off the curve: refused on both levels,
// K untouched, nothing on the error queue.
TEST_P(Sm2KxCurves, PeerPointOffTheCurveIsRefused) {
  const KeyPair own = GenerateKey(nid()), own_eph = Ephemeral(nid());
  const KeyPair peer = GenerateKey(nid()), peer_eph = Ephemeral(nid());
  // Any 32 bytes serve as Z here. One side alone computes, and its result is compared between the
  // two call levels, not with a known key.
  const Bytes z(32, 0x5C);
  Bn moved_eph_y = Copy(peer_eph.y), moved_static_y = Copy(peer.y);
  // For a given x the curve holds y and p - y and no other value, so y + 1 leaves it unless y
  // happens to be (p - 1) / 2.
  BN_add_word(moved_eph_y.get(), 1);
  BN_add_word(moved_static_y.get(), 1);
  // The first row is the control: it uses the same keys unmoved and must succeed, which shows that
  // the refusals below come from the changed y and not from the setup.
  const struct {
    const char* name;
    const BIGNUM *y2, *yB;
    int result;
  } cases[] = {
      {"both points on the curve", peer_eph.y.get(), peer.y.get(), 1},
      {"ephemeral y + 1", moved_eph_y.get(), peer.y.get(), 0},
      {"static y + 1", peer_eph.y.get(), moved_static_y.get(), 0},
  };
  // The queue belongs to the thread and may hold entries from earlier tests, which would spoil the
  // check after the loop.
  ERR_clear_error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fill pattern makes a write visible; a refused call has to leave it in place.
    Bytes k(16, 0xAA), k_bin(16, 0xAA);
    EXPECT_EQ(SM2_kx_compute_key(nid(), own_eph.x.get(), own_eph.y.get(), own_eph.d.get(),
                                 own.x.get(), own.y.get(), own.d.get(), z.data(),
                                 peer_eph.x.get(), c.y2, peer.x.get(), c.yB, z.data(), 128,
                                 k.data()),
              c.result);
    EXPECT_EQ(SM2_kx_compute_key_bin(
                  nid(), Bytes32(own_eph.x.get()).data(), Bytes32(own_eph.y.get()).data(),
                  Bytes32(own_eph.d.get()).data(), Bytes32(own.x.get()).data(),
                  Bytes32(own.y.get()).data(), Bytes32(own.d.get()).data(), z.data(),
                  Bytes32(peer_eph.x.get()).data(), Bytes32(c.y2).data(),
                  Bytes32(peer.x.get()).data(), Bytes32(c.yB).data(), z.data(), 128,
                  k_bin.data()),
              c.result);
    // Covers both outcomes: in the control row the two levels must derive the same key, and in a
    // refused row both buffers must still hold the pattern that is checked next for `k`.
    EXPECT_EQ(k_bin, k);
    if (c.result == 0) {
      EXPECT_EQ(k, Bytes(16, 0xAA));
    }
  }
  // Neither the success nor the refusals may queue an error. This differs from the EC-key
  // function, whose refusals are expected to push exactly one entry.
  EXPECT_EQ(ERR_peek_error(), 0u);
}

// The curve names are what CurveNid takes in the fixture. CurveName builds the suffix of each
// test's name, which gtest requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(BothCurves, Sm2KxCurves,
                         ::testing::Values("ChinaSM2256", "ChinaSM2TEST256"), CurveName);

TEST(Sm2KeyExchangeZ, ByNidCoversTheTwoSm2CurvesOnly) {
  const KeyPair key = GenerateKey(Sm2Nid());
  const unsigned char* id = reinterpret_cast<const unsigned char*>(SM2_DEFAULT_ID);
  const int idlen = static_cast<int>(SM2_DEFAULT_ID_LENGTH);
  Bytes expected(32), z(32);
  // The reference comes from the call that takes no identifier. The call by nid gets the default
  // identifier explicitly and must produce the same Z.
  ASSERT_EQ(SM2_compute_Z_default(Bytes32(key.x.get()).data(), Bytes32(key.y.get()).data(),
                                  expected.data()),
            1);
  ASSERT_EQ(SM2_compute_Z_nid(Sm2Nid(), id, idlen, key.x.get(), key.y.get(), z.data()), 1);
  EXPECT_EQ(z, expected);
  // Another known curve and no curve at all are both refused, and the output buffer stays as it
  // was.
  for (int nid : {NID_X9_62_prime256v1, NID_undef}) {
    Bytes untouched(32, 0xAA);
    EXPECT_EQ(SM2_compute_Z_nid(nid, id, idlen, key.x.get(), key.y.get(), untouched.data()), 0)
        << nid;
    EXPECT_EQ(untouched, Bytes(32, 0xAA));
  }
  // The identifier length is a signed int, so a negative value can reach the function and has to
  // be refused.
  EXPECT_EQ(SM2_compute_Z_nid(Sm2Nid(), id, -1, key.x.get(), key.y.get(), z.data()), 0);
}

// Two parties on the recommended curve exchanging through EC keys.
class Sm2KxEcKeys : public ::testing::Test {
 protected:
  // Each pair is kept twice: as plain numbers for the number-level calls and for rebuilding a key,
  // and as EC_KEY objects for the EC-key function.
  struct Party {
    KeyPair static_pair, ephemeral_pair;
    EcKey static_key, ephemeral_key;
  };
  Party MakeParty() {
    // The keys start out null because they are built from the pairs in this same object. Both get
    // their private half; a test that needs it absent replaces the key afterwards.
    Party p{GenerateKey(Sm2Nid()), Ephemeral(Sm2Nid()), nullptr, nullptr};
    p.static_key = MakeEcKey(group_.get(), p.static_pair, true);
    p.ephemeral_key = MakeEcKey(group_.get(), p.ephemeral_pair, true);
    return p;
  }
  // `self` computes K against `peer` with the given flag.
  int Compute(const Party& self, const Party& peer, int initiator, int klen, Bytes& k) {
    // Only public points are taken from the peer. The function gets neither identifiers nor Z
    // values, and `k` must have room for klen / 8 bytes.
    return SM2_kx_compute_key_ec(k.data(), klen, EC_KEY_get0_public_key(peer.ephemeral_key.get()),
                                 EC_KEY_get0_public_key(peer.static_key.get()),
                                 self.ephemeral_key.get(), self.static_key.get(), initiator);
  }

  Group group_{SM2_group_new(Sm2Nid())};
};

void ExpectOnlyEcdhError(int reason) {
  const auto errors = DrainErrors();
  // Fatal because the lines below read errors[0]. It also demands that a refusal pushes one entry
  // and no more.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].lib, ERR_LIB_ECDH);
  EXPECT_EQ(errors[0].reason, reason);
  EXPECT_EQ(errors[0].func, "SM2_kx_compute_key_ec");
  EXPECT_EQ(errors[0].data, "function code 100");
}

TEST_F(Sm2KxEcKeys, RolesFlagsLengthsAndMissingKeys) {
  enum Outcome { kSame, kDifferent, kRefused };
  enum Missing { kNothing, kStaticPrivate, kEphemeralPrivate };
  // klen is divided by 8 and rounded down, so 12 bits give 1 byte. Only the flag value 1 means
  // initiator: with 7 against 1 the keys agree, whereas treating any non-zero flag as initiator
  // would make both sides initiators and the keys differ. Two equal roles give different keys
  // because each side then orders the two Z values its own way.
  const struct {
    const char* name;
    int klen, flag_a, flag_b;
    Missing missing;  // taken from party B
    Outcome outcome;
    size_t bytes;
    int reason;  // the ECDH reason B's refusal pushes
  } cases[] = {
      {"A initiates, 128 bits", 128, 1, 0, kNothing, kSame, 16, 0},
      {"B initiates, 256 bits", 256, 0, 1, kNothing, kSame, 32, 0},
      {"12 bits give one byte", 12, 1, 0, kNothing, kSame, 1, 0},
      {"initiator flag 7 counts as responder", 128, 7, 1, kNothing, kSame, 16, 0},
      {"both initiators", 128, 1, 1, kNothing, kDifferent, 16, 0},
      {"both responders", 128, 0, 0, kNothing, kDifferent, 16, 0},
      {"klen 0", 0, 1, 0, kNothing, kRefused, 0, 102},
      {"negative klen", -8, 1, 0, kNothing, kRefused, 0, 102},
      {"static key without its private key", 128, 1, 0, kStaticPrivate, kRefused, 0, 100},
      {"ephemeral key without its private key", 128, 1, 0, kEphemeralPrivate, kRefused, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Party a = MakeParty();
    Party b = MakeParty();
    // The rebuilt key keeps the same public point, so the absent private number is the one thing
    // that differs from a working row.
    if (c.missing == kStaticPrivate)
      b.static_key = MakeEcKey(group_.get(), b.static_pair, false);
    if (c.missing == kEphemeralPrivate)
      b.ephemeral_key = MakeEcKey(group_.get(), b.ephemeral_pair, false);
    // 40 bytes exceed the longest result of 32, so each row has at least 8 bytes behind the key in
    // which an overrun would show.
    Bytes ka(40, 0xAA), kb(40, 0xAA);
    ERR_clear_error();
    if (c.outcome == kRefused) {
      // The refusal is checked on B, because that is the party whose keys the table strips.
      EXPECT_EQ(Compute(b, a, c.flag_b, c.klen, kb), 0);
      ExpectOnlyEcdhError(c.reason);
      EXPECT_EQ(kb, Bytes(40, 0xAA));
      continue;
    }
    ASSERT_EQ(Compute(a, b, c.flag_a, c.klen, ka), 1);
    ASSERT_EQ(Compute(b, a, c.flag_b, c.klen, kb), 1);
    EXPECT_EQ(ERR_peek_error(), 0u);
    // For 12 bits, 39 of the 40 bytes must still hold the pattern.
    const Bytes tail(40 - c.bytes, 0xAA);
    EXPECT_EQ(Bytes(ka.begin() + c.bytes, ka.end()), tail);
    EXPECT_EQ(Bytes(kb.begin() + c.bytes, kb.end()), tail);
    if (c.outcome == kSame) {
      EXPECT_EQ(ka, kb);
    } else {
      // The tails have just been shown to be equal, so a difference can come only from the key
      // bytes.
      EXPECT_NE(ka, kb);
    }
  }
}

TEST_F(Sm2KxEcKeys, PeerPointOfAnotherCurveCannotBeRead) {
  const Party a = MakeParty(), b = MakeParty();
  Group p256(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  Bytes k(16, 0xAA);
  ERR_clear_error();
  // The peer's ephemeral point is the generator of P-256, whose coordinates cannot be read with
  // the SM2 group. The static point and both own keys are good, so reason 101 belongs to this
  // point. The generator is owned by `p256`, which therefore has to live through the call.
  EXPECT_EQ(SM2_kx_compute_key_ec(k.data(), 128, EC_GROUP_get0_generator(p256.get()),
                                  EC_KEY_get0_public_key(b.static_key.get()),
                                  a.ephemeral_key.get(), a.static_key.get(), 1),
            0);
  ExpectOnlyEcdhError(101);
  EXPECT_EQ(k, Bytes(16, 0xAA));
}

// Fresh keys every run: the two sides agree at the EC-key and number levels.
TEST_F(Sm2KxEcKeys, RandomKeysAgreeFromBothSides) {
  // Random keys reach coordinates and scalars that a fixed vector does not, such as ones with
  // leading zero bytes.
  for (int run = 0; run < 100; ++run) {
    const Party a = MakeParty(), b = MakeParty();
    Bytes ka(16), kb(16), kn(16);
    ASSERT_EQ(Compute(a, b, 1, 128, ka), 1);
    ASSERT_EQ(Compute(b, a, 0, 128, kb), 1);
    ASSERT_EQ(ka, kb) << "run " << run;

    Bytes za(32), zb(32);
    // The EC-key function was given no identifier, so agreement with the number level below also
    // shows that it uses the default one.
    ASSERT_EQ(SM2_compute_Z_default(Bytes32(a.static_pair.x.get()).data(),
                                    Bytes32(a.static_pair.y.get()).data(), za.data()),
              1);
    ASSERT_EQ(SM2_compute_Z_default(Bytes32(b.static_pair.x.get()).data(),
                                    Bytes32(b.static_pair.y.get()).data(), zb.data()),
              1);
    const KeyPair &ra = a.ephemeral_pair, &rb = b.ephemeral_pair;
    // This repeats B's side with plain numbers. B is the responder, so `za` stays in the first Z
    // slot although B's own values lead the list.
    ASSERT_EQ(SM2_kx_compute_key(Sm2Nid(), rb.x.get(), rb.y.get(), rb.d.get(),
                                 b.static_pair.x.get(), b.static_pair.y.get(),
                                 b.static_pair.d.get(), za.data(), ra.x.get(), ra.y.get(),
                                 a.static_pair.x.get(), a.static_pair.y.get(), zb.data(), 128,
                                 kn.data()),
              1);
    ASSERT_EQ(kn, ka) << "run " << run;
  }
}

}  // namespace
}  // namespace gm::test
