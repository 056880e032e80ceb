// Encryption and decryption slots of the SM2 method and the DER SM2Cipher.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/ecerr.h>

#include <initializer_list>

#include "ext/sm2_cipher.h"
#include "ext/sm2_pkey.h"
#include "pkey_test_util.h"

namespace ext::test {
namespace {

using Cipher = Sm2CipherPtr;

Cipher Decode(const Bytes& der) {
  const unsigned char* p = der.data();
  return Cipher(d2i_SM2Cipher(nullptr, &p, long(der.size())));
}

Bytes Message(size_t length) {
  Bytes m(length);
  // Steps of 7 modulo 256 give 1, 8, 15 and so on, wrapping from 253 at i = 36 to 4 at i = 37; as
  // 7 is odd, the pattern repeats after 256 bytes.
  for (size_t i = 0; i < length; ++i) m[i] = static_cast<uint8_t>(i * 7 + 1);
  return m;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Keeps the leading bytes of a 32-byte HASH and cuts or pads them: 31 drops the last byte, 33
// appends one 0xAB. The existing HASH must hold at least 32 bytes, as that many are read.
void SetHashLength(SM2Cipher* c, int length) {
  Bytes hash(ASN1_STRING_get0_data(c->HASH),
             ASN1_STRING_get0_data(c->HASH) + 32);
  hash.resize(size_t(length), 0xAB);
  ASN1_OCTET_STRING_set(c->HASH, hash.data(), length);
}

void FlipFirstByte(ASN1_OCTET_STRING* s) {
  Bytes bytes(ASN1_STRING_get0_data(s),
              ASN1_STRING_get0_data(s) + ASN1_STRING_length(s));
  // Needs a non-empty string; flipping one bit changes the content while the length, and so the
  // DER framing, stays the same.
  bytes[0] ^= 0x01;
  ASN1_OCTET_STRING_set(s, bytes.data(), int(bytes.size()));
}

class Sm2CipherCurveTest : public ::testing::TestWithParam<const char*> {};

TEST_P(Sm2CipherCurveTest, SixteenBytesMakeTheDerSequenceAndComeBack) {
  Pkey key = NewSm2Key(gm::test::CurveNid(GetParam()));
  const Bytes m = Message(16);
  Bytes der;
  ASSERT_EQ(Encrypt(key.get(), m, &der), 1);
  // The library's own parser sees two INTEGERs and two OCTET STRINGs.
  const unsigned char* p = der.data();
  ASN1_SEQUENCE_ANY* items =
      d2i_ASN1_SEQUENCE_ANY(nullptr, &p, long(der.size()));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(p, der.data() + der.size());
  ASSERT_EQ(sk_ASN1_TYPE_num(items), 4);
  EXPECT_EQ(ASN1_TYPE_get(sk_ASN1_TYPE_value(items, 0)), V_ASN1_INTEGER);
  EXPECT_EQ(ASN1_TYPE_get(sk_ASN1_TYPE_value(items, 1)), V_ASN1_INTEGER);
  // Asserted, since the length checks below read the octet_string member of a union, which has to
  // match the type.
  for (int i : {2, 3})
    ASSERT_EQ(ASN1_TYPE_get(sk_ASN1_TYPE_value(items, i)), V_ASN1_OCTET_STRING);
  EXPECT_EQ(
      ASN1_STRING_length(sk_ASN1_TYPE_value(items, 2)->value.octet_string), 32);
  EXPECT_EQ(
      ASN1_STRING_length(sk_ASN1_TYPE_value(items, 3)->value.octet_string), 16);
  sk_ASN1_TYPE_pop_free(items, ASN1_TYPE_free);

  Bytes back;
  ASSERT_EQ(Decrypt(key.get(), der, &back), 1);
  EXPECT_EQ(back, m);
}

INSTANTIATE_TEST_SUITE_P(BothCurves, Sm2CipherCurveTest,
                         ::testing::Values("ChinaSM2256", "ChinaSM2TEST256"),
                         gm::test::CurveName);

TEST(Sm2PkeyCipher, MessageLengthsAcrossTheDerLengthForms) {
  Pkey key = NewSm2Key(Sm2Nid());
  // DER lengths up to 127 take one byte, 128 to 255 take two and 256 to 65535 take three, so these
  // values sit on both sides of each step.
  for (size_t length : {1, 127, 128, 255, 256, 1000}) {
    SCOPED_TRACE(length);
    Bytes der, back;
    ASSERT_EQ(Encrypt(key.get(), Message(length), &der), 1);
    // At 1000 bytes the overhead is at most 112: two INTEGERs of 35, 34 for HASH, and 4 each for
    // the cipherText and SEQUENCE headers.
    EXPECT_LE(der.size(), length + 113);
    ASSERT_EQ(Decrypt(key.get(), der, &back), 1);
    EXPECT_EQ(back, Message(length));
  }
  Bytes der;
  EXPECT_EQ(Encrypt(key.get(), {}, &der), -1);
}

TEST(Sm2PkeyCipher, SizeQueriesAndShortBuffers) {
  Pkey key = NewSm2Key(Sm2Nid());
  const Bytes m = Message(40);
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  ASSERT_EQ(EVP_PKEY_encrypt_init(ctx.get()), 1);
  // Encryption picks a fresh random point, so the query cannot know the exact INTEGER lengths and
  // reports the largest: 35 + 35 + 34 + 42 = 146 = 0x92, plus 3 header bytes, makes 149.
  size_t bound = 0;
  ASSERT_EQ(EVP_PKEY_encrypt(ctx.get(), nullptr, &bound, m.data(), m.size()),
            1);
  // 30 81 92, then 02 21 x1, 02 21 y1, 04 20 C3 and 04 28 C2.
  EXPECT_EQ(bound, 40u + 109);

  // The 0xEE fill exposes a write; 100 is under the bound of 149, so the call has to fail before
  // touching out.
  Bytes out(bound, 0xEE);
  size_t length = 100;
  DrainErrors();
  EXPECT_EQ(
      EVP_PKEY_encrypt(ctx.get(), out.data(), &length, m.data(), m.size()), -1);
  EXPECT_EQ(out, Bytes(bound, 0xEE));
  auto errors = DrainErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].reason, EC_R_BUFFER_TOO_SMALL);

  // Reset, because length is both the buffer size going in and the written size coming out, and
  // the result can be shorter than the bound.
  length = bound;
  ASSERT_EQ(
      EVP_PKEY_encrypt(ctx.get(), out.data(), &length, m.data(), m.size()), 1);
  const Bytes der(out.begin(), out.begin() + length);

  // The same context switches to decryption, where the size query gives the exact 40 bytes of
  // plain text.
  ASSERT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
  ASSERT_EQ(
      EVP_PKEY_decrypt(ctx.get(), nullptr, &length, der.data(), der.size()), 1);
  EXPECT_EQ(length, m.size());
  Bytes plain(m.size(), 0xEE);
  length = m.size() - 1;
  EXPECT_EQ(EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, der.data(),
                             der.size()),
            -1);
  EXPECT_EQ(plain, Bytes(m.size(), 0xEE));
  errors = DrainErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].reason, EC_R_BUFFER_TOO_SMALL);
}

// Each case changes one thing in a good cipher text of 16 bytes.
TEST(Sm2PkeyCipher, DecryptionRefusesWhatIsNotAuthenticCipherText) {
  Pkey key = NewSm2Key(Sm2Nid());
  Pkey other = NewSm2Key(Sm2Nid());
  Bytes good;
  ASSERT_EQ(Encrypt(key.get(), Message(16), &good), 1);

  // Decodes a fresh copy each time, so changes do not pile up, and encodes it again, so the case
  // stays well-formed DER that differs in one field.
  const auto changed = [&](void (*change)(SM2Cipher*)) {
    Cipher c = Decode(good);
    change(c.get());
    return DerOf(i2d_SM2Cipher, c.get());
  };
  // Adding 1 to x1 leaves y1 unmatched, and bit 256 makes x1 too wide for 32 bytes. Dropping two
  // bytes removes the outer tag and length, since the content is at most 122 bytes and fits the
  // short form.
  const struct {
    const char* name;
    Bytes der;
    EVP_PKEY* key;
  } cases[] = {
      {"HASH of 31 bytes", changed([](SM2Cipher* c) { SetHashLength(c, 31); }),
       key.get()},
      {"HASH of 33 bytes", changed([](SM2Cipher* c) { SetHashLength(c, 33); }),
       key.get()},
      {"HASH changed", changed([](SM2Cipher* c) { FlipFirstByte(c->HASH); }),
       key.get()},
      {"cipherText changed",
       changed([](SM2Cipher* c) { FlipFirstByte(c->cipherText); }), key.get()},
      {"empty cipherText", changed([](SM2Cipher* c) {
         ASN1_OCTET_STRING_set(c->cipherText, nullptr, 0);
       }),
       key.get()},
      {"x1 moved off the curve",
       changed([](SM2Cipher* c) { BN_add_word(c->XCoordinate, 1); }),
       key.get()},
      {"x1 above 256 bits",
       changed([](SM2Cipher* c) { BN_set_bit(c->XCoordinate, 256); }),
       key.get()},
      {"cut short", Bytes(good.begin(), good.end() - 1), key.get()},
      {"not DER", Bytes(good.begin() + 2, good.end()), key.get()},
      {"another key", good, other.get()},
  };
  Bytes back;
  // The unchanged text decrypts first, so the refusals below come from the changes.
  ASSERT_EQ(Decrypt(key.get(), good, &back), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PkeyCtx ctx(EVP_PKEY_CTX_new(c.key, nullptr));
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
    // 64 bytes are ample for 16 of plain text, so a small buffer is not why a case fails.
    Bytes out(64, 0xEE);
    size_t length = out.size();
    EXPECT_EQ(EVP_PKEY_decrypt(ctx.get(), out.data(), &length, c.der.data(),
                               c.der.size()),
              -1);
    EXPECT_EQ(out, Bytes(64, 0xEE));
  }
}

TEST(Sm2Cipher, IntegersAreEncodedMinimally) {
  Cipher cipher(SM2Cipher_new());
  ASSERT_TRUE(cipher);
  // x1 has its top bit set, so it needs a leading zero; y1 starts with a
  // zero byte, which is dropped.
  Bytes x(32, 0x00), y(32, 0x11);
  x[0] = 0x80;
  y[0] = 0x00;
  BN_bin2bn(x.data(), 32, cipher->XCoordinate);
  BN_bin2bn(y.data(), 32, cipher->YCoordinate);
  const Bytes c3(32, 0x33), c2 = {0xC2, 0xC2};
  ASN1_OCTET_STRING_set(cipher->HASH, c3.data(), 32);
  ASN1_OCTET_STRING_set(cipher->cipherText, c2.data(), 2);

  // 0x6A is 106: 35 bytes for x1 with its extra zero, 33 for y1 cut to 31 bytes, 34 for HASH and 4
  // for cipherText.
  const Bytes expected = Concat({{0x30, 0x6A, 0x02, 0x21, 0x00},
                                 x,
                                 {0x02, 0x1F},
                                 Bytes(y.begin() + 1, y.end()),
                                 {0x04, 0x20},
                                 c3,
                                 {0x04, 0x02, 0xC2, 0xC2}});
  const Bytes der = DerOf(i2d_SM2Cipher, cipher.get());
  EXPECT_EQ(der, expected);

  Cipher back = Decode(der);
  ASSERT_TRUE(back);
  EXPECT_EQ(BN_cmp(back->XCoordinate, cipher->XCoordinate), 0);
  EXPECT_EQ(BN_cmp(back->YCoordinate, cipher->YCoordinate), 0);
  EXPECT_EQ(ASN1_OCTET_STRING_cmp(back->HASH, cipher->HASH), 0);
  EXPECT_EQ(ASN1_OCTET_STRING_cmp(back->cipherText, cipher->cipherText), 0);
}

}  // namespace
}  // namespace ext::test
