// Reads the context IV through an accessor deprecated in 3.0.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "gm/sm4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "crypto/gm/sm4/sm4_implementation.h"
#include "each_implementation.h"
#include "gm/sm_objects.h"
#include "vector_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gm::internal::Sm4Implementation;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Loads big-endian words: 01 23 45 67 becomes 0x01234567. The caller's array must hold
// bytes.size() / 4 words, and leftover bytes are ignored.
void Words(const Bytes &bytes, uint32_t *words) {
  for (size_t i = 0; i < bytes.size() / 4; ++i)
    words[i] = uint32_t{bytes[4 * i]} << 24 | uint32_t{bytes[4 * i + 1]} << 16 |
               uint32_t{bytes[4 * i + 2]} << 8 | bytes[4 * i + 3];
}

// Encrypts or decrypts `in` in one pass through the EVP layer.
Bytes Crypt(const EVP_CIPHER *cipher, bool encrypt, const Bytes &key, const Bytes &iv,
            const Bytes &in, bool padding = true) {
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  // The checks here are EXPECT, not ASSERT, because GoogleTest's fatal assertions return without a
  // value and so need a void function.
  EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt), 1);
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding);
  // Padding can add up to one block, hence the 16 spare bytes. With padding off, the input must be
  // whole blocks or the final call fails.
  Bytes out(in.size() + 16);
  int len = 0, tail = 0;
  EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &len, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + len, &tail), 1);
  out.resize(static_cast<size_t>(len + tail));
  return out;
}

using Sm4Each = vorn::test::EachImplementation<Sm4Implementation, gm::internal::Sm4Active,
                                               gm::internal::Sm4Use>;

#define SM4_FOR_EACH_IMPLEMENTATION(suite)                                       \
  VORN_FOR_EACH_IMPLEMENTATION(suite, Sm4Implementation, gm::internal::kSm4Implementations, \
                               gm::internal::kSm4ImplementationCount)

// The emulated AArch64 CPU has the SM4 instructions.
TEST(Sm4Implementations, ExpectedImplementationsRun) {
  vorn::test::ExpectImplementationsRun("VORN_SM4_EXPECTED_IMPLEMENTATIONS",
                                       gm::internal::kSm4Implementations,
                                       gm::internal::kSm4ImplementationCount);
}

TEST(Sm4Implementations, FastestSupportedIsInUseAndPortableIsLast) {
  vorn::test::ExpectFastestSupportedInUse(gm::internal::kSm4Implementations,
                                          gm::internal::kSm4ImplementationCount,
                                          gm::internal::Sm4Active(), gm::internal::kSm4Portable);
}

SM4_FOR_EACH_IMPLEMENTATION(Sm4Each);

// Stanzas come in two kinds. One with Sbox checks the substitution table and nothing else; the
// others need Key, Plaintext and Ciphertext, while RoundKeys and Iterations are optional.
TEST_P(Sm4Each, PublishedVectors) {
  for (const auto &stanza : vorn::test::ReadVectorFile("sm4.txt")) {
    SCOPED_TRACE("vector at line " + std::to_string(stanza.line()));
    if (stanza.Has("Sbox")) {
      const Bytes sbox = stanza.Bytes("Sbox");
      ASSERT_EQ(sbox.size(), 256u);
      for (uint32_t x = 0; x < 256; ++x) {
        uint32_t out = 0;
        // Multiplying by 0x01010101 copies x into all four bytes, so 0x12 becomes 0x12121212 and
        // one call checks the substitution in every byte position.
        ASSERT_EQ(gm::sm4_tau(x * 0x01010101u, &out), 1);
        EXPECT_EQ(out, sbox[x] * 0x01010101u) << x;
      }
      continue;
    }
    const Bytes key = stanza.Bytes("Key");
    uint32_t mk[4], rk[32], block[4], expected[4], plain[4];
    Words(key, mk);
    Words(stanza.Bytes("Plaintext"), plain);
    Words(stanza.Bytes("Ciphertext"), expected);
    ASSERT_EQ(gm::sm4_key_schedule(mk, rk), 1);
    if (stanza.Has("RoundKeys")) {
      uint32_t published[32];
      Words(stanza.Bytes("RoundKeys"), published);
      EXPECT_EQ(std::memcmp(rk, published, sizeof(rk)), 0);
    }
    const long iterations = stanza.Has("Iterations") ? std::stol(stanza.Text("Iterations")) : 1;
    std::memcpy(block, plain, sizeof(block));
    // The output is fed back as the next input, in the same array, so sm4_crypt_words has to cope
    // with its input and output being one buffer.
    for (long i = 0; i < iterations; ++i) gm::sm4_crypt_words(block, rk, block);
    EXPECT_EQ(std::memcmp(block, expected, sizeof(block)), 0);
    // Decryption is the same word function run with the round keys in reverse order. The reversal
    // is done in place, so rk no longer encrypts after this; the loop below undoes as many passes
    // as were made above.
    ASSERT_EQ(gm::sm4_reverse_round_keys(rk), 1);
    for (long i = 0; i < iterations; ++i) gm::sm4_crypt_words(block, rk, block);
    EXPECT_EQ(std::memcmp(block, plain, sizeof(block)), 0);

    if (iterations == 1) {
      // With a zero IV, one CBC block is one block encryption.
      const Bytes zero_iv(16, 0);
      // Padding is off so that 16 bytes in give 16 bytes out; with it on, a second block would
      // follow and the comparison would fail.
      EXPECT_EQ(Crypt(gm::EVP_sm4_cbc(), true, key, zero_iv, stanza.Bytes("Plaintext"), false),
                stanza.Bytes("Ciphertext"));
      EXPECT_EQ(Crypt(gm::EVP_sm4_cbc(), false, key, zero_iv, stanza.Bytes("Ciphertext"), false),
                stanza.Bytes("Plaintext"));
    }
  }
}

// Fixture for the CBC tests, with one fixed key and IV so that contexts made separately can be
// compared with each other. Its tests mostly call EVP_Cipher, which goes straight to the cipher
// without the EVP layer's buffering or padding.
class Sm4Cbc : public Sm4Each {
 protected:
  const Bytes key_ = vorn::test::HexToBytes("0123456789abcdeffedcba9876543210");
  const Bytes iv_ = vorn::test::HexToBytes("000102030405060708090a0b0c0d0e0f");

  CtxPtr Context(bool encrypt) {
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), gm::EVP_sm4_cbc(), nullptr, key_.data(), iv_.data(),
                                encrypt),
              1);
    return ctx;
  }
  Bytes Message(size_t n) {
    Bytes m(n);
    // 37 is odd, so the byte values repeat only after 256 bytes and neighbouring blocks differ. A
    // swapped or repeated block therefore changes the result.
    for (size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(i * 37 + 11);
    return m;
  }
  // Returns a copy of the current chaining value, so later calls on the context do not change what
  // a test has saved.
  static Bytes Iv(EVP_CIPHER_CTX *ctx) {
    // A method object's IV is only reachable through the legacy accessor.
    const unsigned char *iv = EVP_CIPHER_CTX_iv(ctx);
    return Bytes(iv, iv + 16);
  }
};

SM4_FOR_EACH_IMPLEMENTATION(Sm4Cbc);

TEST_P(Sm4Cbc, ObjectRunsOurCodeWithTheRegistryNid) {
  const EVP_CIPHER *cipher = gm::EVP_sm4_cbc();
  ASSERT_NE(cipher, nullptr);
  // Repeated calls give the same pointer. Code may compare ciphers by address, as the
  // context-moving test below does.
  EXPECT_EQ(gm::EVP_sm4_cbc(), cipher);
  EXPECT_EQ(EVP_CIPHER_get_nid(cipher), gm::sm_nid(gm::SmObject::sm4_cbc));
  EXPECT_EQ(EVP_CIPHER_get_block_size(cipher), 16);
  EXPECT_EQ(EVP_CIPHER_get_key_length(cipher), 16);
  EXPECT_EQ(EVP_CIPHER_get_iv_length(cipher), 16);
  EXPECT_EQ(EVP_CIPHER_get_mode(cipher), EVP_CIPH_CBC_MODE);

  CtxPtr enc = Context(true), dec = Context(false);
  EXPECT_EQ(EVP_CIPHER_CTX_get0_cipher(enc.get()), cipher);
  const auto *e = static_cast<const gm::SM4_CTX *>(EVP_CIPHER_CTX_get_cipher_data(enc.get()));
  const auto *d = static_cast<const gm::SM4_CTX *>(EVP_CIPHER_CTX_get_cipher_data(dec.get()));
  ASSERT_NE(e, nullptr);
  ASSERT_NE(d, nullptr);
  // MK holds the key as given, read big-endian: the first four bytes 01 23 45 67 make this word.
  EXPECT_EQ(e->MK[0], 0x01234567u);
  EXPECT_EQ(e->rk[0], 0xF12186F9u);
  // A decrypting context stores the schedule already reversed, so its first round key is the
  // encrypting context's last, rk[31].
  for (int i = 0; i < 32; ++i) EXPECT_EQ(d->rk[i], e->rk[31 - i]) << i;
}

TEST_P(Sm4Cbc, IvCarriesTheChainAcrossCalls) {
  const Bytes msg = Message(32);
  Bytes whole(32), pieces(32);
  CtxPtr one = Context(true), two = Context(true);
  // One context takes both blocks at once and the other takes them one by one. The second 16-byte
  // call matches only if the first left its ciphertext block in the context as the next IV.
  ASSERT_EQ(EVP_Cipher(one.get(), whole.data(), msg.data(), 32), 1);
  ASSERT_EQ(EVP_Cipher(two.get(), pieces.data(), msg.data(), 16), 1);
  ASSERT_EQ(EVP_Cipher(two.get(), pieces.data() + 16, msg.data() + 16, 16), 1);
  EXPECT_EQ(pieces, whole);
  // After encryption the IV is the last ciphertext block, here bytes 16 to 31 of the output.
  EXPECT_EQ(Iv(one.get()), Bytes(whole.begin() + 16, whole.end()));

  CtxPtr dec = Context(false);
  Bytes plain(32);
  ASSERT_EQ(EVP_Cipher(dec.get(), plain.data(), whole.data(), 32), 1);
  EXPECT_EQ(plain, msg);
  // When decrypting, the chain value is again the last ciphertext block, which is now input.
  // Saving the last output block would put plaintext here and break the next call.
  EXPECT_EQ(Iv(dec.get()), Bytes(whole.begin() + 16, whole.end()));
}

TEST_P(Sm4Cbc, PartialTailIsNeitherReadNorWritten) {
  for (bool encrypt : {true, false}) {
    // 51 bytes are three whole blocks and three more. The 0xEE fill shows whether the tail of the
    // output was touched, and the 48-byte reference gives the expected blocks and IV. When
    // decrypting, the message simply stands in as ciphertext, which works because no padding is
    // checked.
    const Bytes msg = Message(51);
    Bytes out(51, 0xEE), full(48);
    CtxPtr ctx = Context(encrypt), reference = Context(encrypt);
    ASSERT_EQ(EVP_Cipher(ctx.get(), out.data(), msg.data(), 51), 1);
    ASSERT_EQ(EVP_Cipher(reference.get(), full.data(), msg.data(), 48), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 48), full);
    EXPECT_EQ(Bytes(out.begin() + 48, out.end()), Bytes(3, 0xEE));
    // Equal IVs show that the three extra bytes did not move the chain on.
    EXPECT_EQ(Iv(ctx.get()), Iv(reference.get()));
  }
}

// Lengths on both sides of the decryptors' batches of parallel blocks (4
// and 8).
TEST_P(Sm4Cbc, InPlaceMatchesSeparateBuffers) {
  // The top length, 17, is two batches of eight and one single block.
  for (size_t blocks = 1; blocks <= 17; ++blocks) {
    for (bool encrypt : {true, false}) {
      SCOPED_TRACE(std::to_string(blocks) + (encrypt ? " blocks, encrypting" : " blocks, decrypting"));
      const Bytes msg = Message(16 * blocks);
      Bytes separate(msg.size()), in_place = msg;
      CtxPtr a = Context(encrypt), b = Context(encrypt);
      ASSERT_EQ(EVP_Cipher(a.get(), separate.data(), msg.data(), msg.size()), 1);
      // In-place decryption is the delicate case: each ciphertext block is needed to unmask the
      // following one, so it must be kept before the plaintext overwrites it. The separate-buffer
      // run supplies the expected bytes.
      ASSERT_EQ(EVP_Cipher(b.get(), in_place.data(), in_place.data(), in_place.size()), 1);
      EXPECT_EQ(in_place, separate);
    }
  }
  uint32_t mk[4] = {1, 2, 3, 4}, rk[32];
  gm::sm4_key_schedule(mk, rk);
  unsigned char block[16] = {9}, iv[16] = {7}, original_iv[16] = {7};
  // Copied before the call, since encrypting in place destroys the plaintext.
  const Bytes plain(block, block + 16);
  ASSERT_EQ(gm::sm4_cbc_block(block, rk, iv, block, 1), 1);
  // sm4_cbc_block writes the new chain value back into the caller's IV, which after one encrypted
  // block equals that block.
  EXPECT_EQ(Bytes(iv, iv + 16), Bytes(block, block + 16));
  gm::sm4_reverse_round_keys(rk);
  // The IV now holds ciphertext, so the starting value must be put back; otherwise decryption
  // would XOR with the wrong block.
  std::memcpy(iv, original_iv, 16);
  ASSERT_EQ(gm::sm4_cbc_block(block, rk, iv, block, 0), 1);
  EXPECT_EQ(Bytes(block, block + 16), plain);
}

// One context re-initialised from our cipher to the library's AES-CBC and
// SM4-CBC and back gives, each time, what a fresh context gives. Going from
// a stock cipher to ours, the context is reset first: 3.0 leaks a provider
// cipher's state when it moves to a method-object cipher without one.
TEST_P(Sm4Cbc, ContextMovesBetweenOurCipherAndStockOnes) {
  // The 40-byte message pads to 48, so the final call has work to do as well. The 32-byte key
  // serves every cipher in the sequence: the 128-bit ones use its first 16 bytes, AES-256 uses
  // them all.
  const Bytes msg = Message(40), key32(32, 0x3C);
  const EVP_CIPHER *ours = gm::EVP_sm4_cbc();
  // Ours alternates with stock ciphers, so moves in both directions are covered. The name with the
  // leading :: is the library's own SM4-CBC.
  const EVP_CIPHER *sequence[] = {ours, EVP_aes_128_cbc(), ours, ::EVP_sm4_cbc(), ours,
                                  EVP_aes_256_cbc()};
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  for (const EVP_CIPHER *cipher : sequence) {
    SCOPED_TRACE(cipher == ours ? "ours" : EVP_CIPHER_get0_name(cipher));
    // Moves from ours to a stock cipher get no reset, so there the library has to replace our
    // state during initialisation. On the first pass this resets an unused context, which does
    // nothing of note.
    if (cipher == ours) EVP_CIPHER_CTX_reset(ctx.get());
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key32.data(), iv_.data()), 1);
    Bytes out(msg.size() + 16);
    int len = 0, tail = 0;
    ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &len, msg.data(), static_cast<int>(msg.size())), 1);
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &tail), 1);
    out.resize(static_cast<size_t>(len + tail));
    EXPECT_EQ(out, Crypt(cipher, true, key32, iv_, msg));
  }
}

// A message that already ends on a block boundary gains a whole block of padding, so 16 bytes
// become 32 and an empty message becomes 16. The padding can then be removed without ambiguity.
TEST_P(Sm4Cbc, DefaultPaddingAddsOneToSixteenBytes) {
  const struct {
    size_t plain, cipher;
  } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}};
  for (const auto &c : cases) {
    const Bytes out = Crypt(gm::EVP_sm4_cbc(), true, key_, iv_, Message(c.plain));
    EXPECT_EQ(out.size(), c.cipher) << c.plain;
    EXPECT_EQ(Crypt(gm::EVP_sm4_cbc(), false, key_, iv_, out), Message(c.plain));
  }
}

// Random keys, IVs and lengths against the installed library's SM4-CBC,
// each side decrypting the other's output, with and without padding, fed
// in uneven pieces.
TEST_P(Sm4Each, MatchesInstalledLibraryBothWays) {
  // The fetch returns a reference that this test owns and releases at its end, unlike the pointer
  // from gm::EVP_sm4_cbc, which is not freed.
  EVP_CIPHER *peer = EVP_CIPHER_fetch(nullptr, "SM4-CBC", nullptr);
  ASSERT_NE(peer, nullptr);
  // The standard fixes this generator's output for a given seed, so each run sees the same keys,
  // IVs and lengths, and a failing round can be repeated.
  std::mt19937 rng(7);
  auto random_bytes = [&](size_t n) {
    Bytes b(n);
    for (auto &x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  for (int round = 0; round < 300; ++round) {
    const bool padding = round % 2 == 0;
    size_t len = rng() % 300;
    // Without padding the length must be whole blocks, so it is rounded down: 299 becomes 288. It
    // may become 0, and then the update loop below is skipped.
    if (!padding) len -= len % 16;
    const Bytes key = random_bytes(16), iv = random_bytes(16), msg = random_bytes(len);
    SCOPED_TRACE("length " + std::to_string(len) + (padding ? " padded" : " unpadded"));
    const Bytes ours = Crypt(gm::EVP_sm4_cbc(), true, key, iv, msg, padding);
    const Bytes theirs = Crypt(peer, true, key, iv, msg, padding);
    ASSERT_EQ(ours, theirs);
    ASSERT_EQ(Crypt(peer, false, key, iv, ours, padding), msg);
    ASSERT_EQ(Crypt(gm::EVP_sm4_cbc(), false, key, iv, theirs, padding), msg);

    CtxPtr ctx(EVP_CIPHER_CTX_new());
    ASSERT_EQ(EVP_DecryptInit_ex(ctx.get(), gm::EVP_sm4_cbc(), nullptr, key.data(), iv.data()), 1);
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding);
    Bytes plain(theirs.size() + 16);
    int total = 0;
    for (size_t at = 0; at < theirs.size();) {
      // Pieces run from 0 to 39 bytes, capped by what is left. An empty piece does not advance, so
      // the update must accept it and the loop tries again.
      const size_t n = std::min<size_t>(rng() % 40, theirs.size() - at);
      int out = 0;
      ASSERT_EQ(EVP_DecryptUpdate(ctx.get(), plain.data() + total, &out, theirs.data() + at,
                                  static_cast<int>(n)),
                1);
      // Output is counted apart from input because the two drift: partial blocks are buffered, and
      // with padding on the last whole block is held until the final call, as it may contain the
      // padding.
      total += out;
      at += n;
    }
    int out = 0;
    ASSERT_EQ(EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &out), 1);
    plain.resize(static_cast<size_t>(total + out));
    ASSERT_EQ(plain, msg);
  }
  EVP_CIPHER_free(peer);
}

}  // namespace
