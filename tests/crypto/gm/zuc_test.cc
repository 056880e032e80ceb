/*
 * Tests ZUC at two levels: the word-level functions, whose registers the caller holds, and the EVP
 * cipher object, which must give the same key stream as bytes. Helpers build keyed contexts, push
 * input through in chosen pieces and expose the cipher's state. Much of the rest concerns position
 * in the key stream: splits inside a 4-byte word, empty input and in-place use must not disturb
 * it. The last test covers key and IV setups that must be refused, and checks that no output
 * follows them.
 */
#include "gm/zuc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "crypto/gm/zuc/zuc_sbox.h"
#include "gm/sm_objects.h"
#include "vector_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

uint32_t Word(const Bytes &bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

Bytes BigEndian(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words)
    out.insert(out.end(), {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                           static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)});
  return out;
}

Bytes Message(size_t n) {
  // The multiplier is odd, so the byte values repeat only after 256 bytes, and a piece processed
  // at the wrong offset shows up.
  Bytes m(n);
  for (size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(i * 131 + 7);
  return m;
}

CtxPtr Keyed(const Bytes &key, const Bytes &iv, int encrypt = 1) {
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), gm::EVP_zuc(), nullptr, key.data(), iv.data(), encrypt),
            1);
  return ctx;
}

// Runs `in` through `ctx` as successive updates of the given lengths.
Bytes Update(EVP_CIPHER_CTX *ctx, const Bytes &in, const std::vector<size_t> &pieces) {
  Bytes out(in.size());
  size_t at = 0;
  for (size_t n : pieces) {
    int written = -1;
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data() + at, &written, in.data() + at,
                                static_cast<int>(n)),
              1);
    // A stream cipher buffers no input, so each update returns exactly as many bytes as it was
    // given.
    EXPECT_EQ(written, static_cast<int>(n));
    at += n;
  }
  return out;
}

// The reference points into the context's own data and follows every later call; copy it to keep a
// snapshot.
const gm::ZUC_CTX &State(EVP_CIPHER_CTX *ctx) {
  return *static_cast<const gm::ZUC_CTX *>(EVP_CIPHER_CTX_get_cipher_data(ctx));
}

TEST(Zuc, PublishedKeystreamsAndSboxes) {
  for (const auto &stanza : vorn::test::ReadVectorFile("zuc.txt")) {
    SCOPED_TRACE("vector at line " + std::to_string(stanza.line()));
    if (stanza.Has("S0")) {
      EXPECT_EQ(stanza.Bytes("S0"), Bytes(gm::internal::kZucS0, gm::internal::kZucS0 + 256));
      EXPECT_EQ(stanza.Bytes("S1"), Bytes(gm::internal::kZucS1, gm::internal::kZucS1 + 256));
      continue;
    }
    const Bytes key = stanza.Bytes("Key"), iv = stanza.Bytes("Iv");
    uint32_t cells[16], R1, R2, X0, X1, X2, X3;
    uint32_t *s = cells;
    // The generator's whole state lives in these variables and is passed by address, so the calls
    // below must run in this order, each continuing from the one before.
    gm::zuc_init(key.data(), iv.data(), &s, &R1, &R2, &X0, &X1, &X2, &X3);
    EXPECT_EQ(gm::zuc_next_word(&s, &R1, &R2, &X0, &X1, &X2, &X3), Word(stanza.Bytes("Z1")));
    std::vector<uint32_t> rest(1999);
    uint32_t *out = rest.data();
    // Word 1 is already taken, so rest holds words 2 to 2000: rest[0] is Z2 and rest[1998] is
    // Z2000.
    gm::zuc_generate_keystream(&s, &R1, &R2, &X0, &X1, &X2, &X3, &out, 1999);
    EXPECT_EQ(rest[0], Word(stanza.Bytes("Z2")));
    if (stanza.Has("Z2000")) {
      EXPECT_EQ(rest[1998], Word(stanza.Bytes("Z2000")));
    }

    // Zero bytes through the object come out as the key stream, big-endian.
    CtxPtr ctx = Keyed(key, iv);
    EXPECT_EQ(Update(ctx.get(), Bytes(8, 0), {8}),
              BigEndian({Word(stanza.Bytes("Z1")), Word(stanza.Bytes("Z2"))}));
  }
}

// The fifth byte packs the bearer and direction as bearer << 3 | direction << 2: 0x18 and 1 give
// 0xC0 | 0x04 = 0xC4. The first eight bytes are then repeated.
TEST(Zuc, Eea3IvRepeatsCountBearerAndDirection) {
  struct Case {
    uint32_t count;
    unsigned bearer, direction;
    const char *iv;
  } cases[] = {
      {0, 0, 0, "00000000000000000000000000000000"},
      {0x66035492, 0x0F, 0, "66035492780000006603549278000000"},
      {0x56823, 0x18, 1, "00056823C400000000056823C4000000"},
      {0xFFFFFFFF, 0x1F, 1, "FFFFFFFFFC000000FFFFFFFFFC000000"},
      // Out-of-range values keep only their low 5 and 1 bits.
      {0x12345678, 0x2F, 0, "12345678780000001234567878000000"},
      {0x12345678, 0x0F, 2, "12345678780000001234567878000000"},
      {0x12345678, 0xFFFFFFFF, 0xFFFFFFFF, "12345678FC00000012345678FC000000"},
  };
  for (const Case &c : cases) {
    unsigned char buffer[16];
    // The 0xAA fill exposes any byte the function fails to write, including those that should be
    // zero.
    std::memset(buffer, 0xAA, sizeof(buffer));
    unsigned char *iv = buffer;
    gm::zuc_eea3_iv(c.count, c.bearer, c.direction, &iv);
    EXPECT_EQ(Bytes(buffer, buffer + 16), vorn::test::HexToBytes(c.iv))
        << std::hex << c.count << " " << c.bearer << " " << c.direction;
  }
}

class ZucCipher : public ::testing::Test {
 protected:
  const Bytes key_ = vorn::test::HexToBytes("3d4c4be96a82fdaeb58f641db17b455b");
  const Bytes iv_ = vorn::test::HexToBytes("84319aa8de6915ca1f6bda6bfbd8c766");
};

TEST_F(ZucCipher, ObjectIsAStreamCipherWithTheRegistryNid) {
  const EVP_CIPHER *cipher = gm::EVP_zuc();
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(gm::EVP_zuc(), cipher);
  EXPECT_EQ(EVP_CIPHER_get_nid(cipher), gm::sm_nid(gm::SmObject::zuc));
  EXPECT_NE(EVP_CIPHER_get_nid(cipher), NID_undef);
  EXPECT_EQ(EVP_CIPHER_get_block_size(cipher), 1);
  EXPECT_EQ(EVP_CIPHER_get_key_length(cipher), 16);
  EXPECT_EQ(EVP_CIPHER_get_iv_length(cipher), 16);
  EXPECT_EQ(EVP_CIPHER_get_mode(cipher), EVP_CIPH_STREAM_CIPHER);
  // This flag lets a caller set a key length other than 16, so the refusal has to come when the
  // key is supplied, as the last test checks.
  EXPECT_NE(EVP_CIPHER_get_flags(cipher) & EVP_CIPH_VARIABLE_LENGTH, 0u);
}

// Updates concatenate: however a message is split, the bytes are those of
// one call.
TEST_F(ZucCipher, EverySplitGivesTheBytesOfOneCall) {
  const Bytes msg = Message(1024);
  CtxPtr whole_ctx = Keyed(key_, iv_);
  const Bytes whole = Update(whole_ctx.get(), msg, {1024});
  int tail = -1;
  unsigned char final_out[16];
  ASSERT_EQ(EVP_EncryptFinal_ex(whole_ctx.get(), final_out, &tail), 1);
  // Nothing is held back, so the final call has no bytes to add.
  EXPECT_EQ(tail, 0);

  // Covers each offset within a 4-byte word, and both ends, where one of the two updates is empty.
  for (size_t first = 0; first <= 1024; ++first) {
    CtxPtr ctx = Keyed(key_, iv_);
    ASSERT_EQ(Update(ctx.get(), msg, {first, 1024 - first}), whole) << "split at " << first;
  }
  for (size_t chunk = 1; chunk <= 40; ++chunk) {
    std::vector<size_t> pieces(1024 / chunk, chunk);
    // The remainder completes the message: pieces of 3 give 341 updates and one last byte.
    if (1024 % chunk) pieces.push_back(1024 % chunk);
    CtxPtr ctx = Keyed(key_, iv_);
    ASSERT_EQ(Update(ctx.get(), msg, pieces), whole) << "pieces of " << chunk;
  }
}

TEST_F(ZucCipher, ThreeBytesAfterFiveFinishTheSecondWord) {
  // Test set 1: the key stream starts 27bede74 018082da.
  const Bytes zeros(16, 0);
  CtxPtr ctx = Keyed(zeros, zeros);
  // Uses up 27 be de 74 and 01, stopping one byte into the second word. The next update must
  // continue with 80 82 da, not start a new word.
  Update(ctx.get(), Bytes(5, 0), {5});
  EXPECT_EQ(Update(ctx.get(), Bytes(3, 0), {3}), vorn::test::HexToBytes("8082da"));
}

TEST_F(ZucCipher, ZeroBytesChangeNothing) {
  CtxPtr ctx = Keyed(key_, iv_);
  Update(ctx.get(), Message(7), {7});  // leaves one unused key-stream byte
  const gm::ZUC_CTX before = State(ctx.get());
  unsigned char byte = 0x5A;
  // Calls the cipher function directly, so the zero length reaches it whatever the EVP layer does
  // with empty updates.
  EXPECT_EQ(gm::zuc_do_cipher(ctx.get(), &byte, &byte, 0), 1);
  EXPECT_EQ(std::memcmp(&before, &State(ctx.get()), sizeof(gm::ZUC_CTX)), 0);
  EXPECT_EQ(byte, 0x5A);
}

TEST_F(ZucCipher, InPlaceEncryptionThenDecryptionRestoresTheMessage) {
  for (size_t len : {1, 3, 4, 5, 127, 128, 129, 1000}) {
    const Bytes msg = Message(len);
    Bytes buffer = msg;
    int n = 0;
    // Encryption and decryption both XOR the same key stream, so two contexts with the same key
    // and IV undo each other whichever direction they were set up for.
    CtxPtr enc = Keyed(key_, iv_, 1), dec = Keyed(key_, iv_, 0);
    ASSERT_EQ(EVP_EncryptUpdate(enc.get(), buffer.data(), &n, buffer.data(), static_cast<int>(len)),
              1);
    // For the one-byte message this depends on the key stream's first byte being nonzero, so keep
    // it in mind when changing the fixture's key or IV.
    EXPECT_NE(buffer, msg) << len;
    ASSERT_EQ(EVP_DecryptUpdate(dec.get(), buffer.data(), &n, buffer.data(), static_cast<int>(len)),
              1);
    EXPECT_EQ(buffer, msg) << len;
  }
}

TEST_F(ZucCipher, RefusesWhatWouldNotGiveTheKeyStream) {
  const Bytes long_key(32, 0x11);
  unsigned char out[8];
  int n = 0;

  // A shorter or longer key length than 16, which the flag would allow.
  for (int key_length : {8, 32}) {
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    // Setup is split in two: choosing the cipher without a key leaves room to change the key
    // length, and the later call with a null cipher supplies the key and IV.
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), gm::EVP_zuc(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(ctx.get(), key_length), 1);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, long_key.data(), iv_.data()), 0)
        << key_length;
  }
  {
    SCOPED_TRACE("a key without an IV");
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), gm::EVP_zuc(), nullptr, key_.data(), nullptr), 0);
    // The failed setup must not leave a context that still produces output, so the update has to
    // fail as well.
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out, &n, out, sizeof(out)), 0);
  }
  {
    SCOPED_TRACE("no key at all");
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), gm::EVP_zuc(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out, &n, out, sizeof(out)), 0);
  }
  {
    SCOPED_TRACE("a refused key after a good one");
    CtxPtr ctx = Keyed(key_, iv_);
    // The context was ready for use before this call. A refused key must also cancel the earlier
    // one; otherwise the update below would carry on with the old key stream and report success.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), nullptr), 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out, &n, out, sizeof(out)), 0);
  }
}

}  // namespace
