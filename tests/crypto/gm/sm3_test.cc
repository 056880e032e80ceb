/*
 * Checks SM3 by hashing the same messages through four call paths, cut into pieces in many ways,
 * and comparing the results with published vectors and with OpenSSL's own SM3. Each path is
 * wrapped as a function from a list of pieces to a digest, so one loop can drive them all. The
 * parameterised tests repeat that work for each compression implementation. The plain tests look
 * at what the digest comparison can't show: the context after finishing, very long messages, null
 * arguments, rotation counts and the EVP object's properties and copying.
 */
#include "gm/sm3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "crypto/gm/sm3/sm3_implementation.h"
#include "each_implementation.h"
#include "gm/sm3ref.h"
#include "gm/sm_objects.h"
#include "vector_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pieces = std::vector<Bytes>;
using gm::internal::Sm3Implementation;

Bytes StreamingDigest(const Pieces &pieces) {
  gm::SM3_CTX c;
  EXPECT_EQ(gm::SM3_Init(&c), 1);
  for (const Bytes &p : pieces) EXPECT_EQ(gm::SM3_Update(&c, p.data(), p.size()), 1);
  Bytes md(32);
  EXPECT_EQ(gm::SM3_Final(md.data(), &c), 1);
  return md;
}

// Joins the pieces first, so the cuts make no difference to this path. The call hands back the
// output pointer it was given, which the check relies on.
Bytes OneShotDigest(const Pieces &pieces) {
  Bytes all;
  for (const Bytes &p : pieces) all.insert(all.end(), p.begin(), p.end());
  Bytes md(32);
  EXPECT_EQ(gm::SM3_digest(all.data(), all.size(), md.data()), md.data());
  return md;
}

Bytes EvpDigest(const EVP_MD *md_object, const Pieces &pieces) {
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  EXPECT_EQ(EVP_DigestInit_ex(ctx, md_object, nullptr), 1);
  for (const Bytes &p : pieces) EXPECT_EQ(EVP_DigestUpdate(ctx, p.data(), p.size()), 1);
  // The buffer has room for the largest digest OpenSSL supports and is then cut to the length
  // reported, so a wrong length fails the comparison too.
  Bytes md(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EXPECT_EQ(EVP_DigestFinal_ex(ctx, md.data(), &len), 1);
  EVP_MD_CTX_free(ctx);
  md.resize(len);
  return md;
}

// The reference engine takes its last piece in the final call, not through an update. Lengths are
// passed by pointer, and the result comes as eight words that need a separate conversion to bytes.
Bytes ReferenceEngineDigest(const Pieces &pieces) {
  gm::sm3ref_ctx c;
  EXPECT_EQ(gm::sm3ref_init(&c), 1);
  // Writing the bound as i + 1 < size keeps an empty list from wrapping the unsigned size below
  // zero.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    const size_t len = pieces[i].size();
    EXPECT_EQ(gm::sm3ref_update(&c, pieces[i].data(), &len), 1);
  }
  const Bytes last = pieces.empty() ? Bytes() : pieces.back();
  const size_t len = last.size();
  uint32_t words[8];
  EXPECT_EQ(gm::sm3ref_final(&c, last.data(), &len, words), 1);
  Bytes md(32);
  EXPECT_EQ(gm::sm3ref_words_to_bytes(words, md.data()), 1);
  return md;
}

struct Face {
  const char *name;
  std::function<Bytes(const Pieces &)> digest;
};

const std::vector<Face> &Faces() {
  static const std::vector<Face> faces = {
      {"streaming", StreamingDigest},
      {"one-shot", OneShotDigest},
      {"EVP object", [](const Pieces &p) { return EvpDigest(gm::EVP_sm3(), p); }},
      {"reference engine", ReferenceEngineDigest},
  };
  return faces;
}

// Cuts `msg` at every offset of `cuts` that lies inside it, in order.
Pieces Split(const Bytes &msg, const std::vector<size_t> &cuts) {
  Pieces pieces;
  size_t start = 0;
  for (size_t cut : cuts) {
    // A cut equal to the previous one is kept and yields an empty piece: {0, 0, 3} on a 3-byte
    // message gives two empty pieces, the whole message and another empty piece. Cuts past the end
    // are skipped, so at least one piece is returned.
    if (cut < start || cut > msg.size()) continue;
    pieces.emplace_back(msg.begin() + start, msg.begin() + cut);
    start = cut;
  }
  pieces.emplace_back(msg.begin() + start, msg.end());
  return pieces;
}

// The offsets crowd around the 64-byte block and the padding limit. The 0x80 byte and the 8-byte
// length leave room for 55 message bytes in a last block, so 56 needs another block; 119 and 120
// are the same edge one block later.
const std::vector<std::vector<size_t>> kSplits = {
    {}, {0}, {1}, {5}, {55}, {56}, {58}, {63}, {64}, {65}, {0, 0, 3},
    {1, 6, 64}, {5, 63, 64, 65}, {55, 56, 119, 120, 128, 129},
};

// The digests below run with each compression implementation in turn.
using Sm3Each = vorn::test::EachImplementation<Sm3Implementation, gm::internal::Sm3Active,
                                               gm::internal::Sm3Use>;
VORN_FOR_EACH_IMPLEMENTATION(Sm3Each, Sm3Implementation, gm::internal::kSm3Implementations,
                             gm::internal::kSm3ImplementationCount);

TEST(Sm3Implementations, ExpectedImplementationsRun) {
  vorn::test::ExpectImplementationsRun("VORN_SM3_EXPECTED_IMPLEMENTATIONS",
                                       gm::internal::kSm3Implementations,
                                       gm::internal::kSm3ImplementationCount);
}

TEST(Sm3Implementations, FastestSupportedIsInUseAndPortableIsLast) {
  vorn::test::ExpectFastestSupportedInUse(gm::internal::kSm3Implementations,
                                          gm::internal::kSm3ImplementationCount,
                                          gm::internal::Sm3Active(), gm::internal::kSm3Portable);
}

TEST_P(Sm3Each, PublishedVectorsThroughEveryFaceAndSplit) {
  for (const auto &stanza : vorn::test::ReadVectorFile("sm3.txt")) {
    const Bytes msg = stanza.Bytes("Msg");
    const Bytes expected = stanza.Bytes("Digest");
    for (const Face &face : Faces()) {
      for (const auto &cuts : kSplits) {
        SCOPED_TRACE(std::string(face.name) + ", vector at line " +
                     std::to_string(stanza.line()) + ", first cut " +
                     (cuts.empty() ? "none" : std::to_string(cuts[0])));
        EXPECT_EQ(face.digest(Split(msg, cuts)), expected);
      }
    }
  }
}

// Every length across the one- and two-block padding cases, and uneven
// piece sizes on a long message, against the installed library's SM3.
TEST_P(Sm3Each, MatchesInstalledLibrary) {
  // Fetching by name gets the provider's SM3, not the object under test, so the expected values
  // come from separate code. The fetched object is owned here and must be freed.
  EVP_MD *peer = EVP_MD_fetch(nullptr, "SM3", nullptr);
  ASSERT_NE(peer, nullptr);
  std::mt19937 rng(20240601);
  Bytes msg(3000);
  for (auto &b : msg) b = static_cast<uint8_t>(rng());
  for (size_t len = 0; len <= 260; ++len) {
    const Pieces whole = {Bytes(msg.begin(), msg.begin() + len)};
    const Bytes expected = EvpDigest(peer, whole);
    for (const Face &face : Faces()) {
      SCOPED_TRACE(std::string(face.name) + ", length " + std::to_string(len));
      ASSERT_EQ(face.digest(whole), expected);
    }
  }
  const std::vector<size_t> sizes = {0, 1, 5, 58, 63, 64, 65, 127, 128, 200};
  Pieces pieces;
  // The index moves on even when a piece is empty, so the size 0 can't stall the loop. The sizes
  // 1, 5 and 58 together fill exactly one block. A full round takes 711 bytes; after four rounds
  // 156 remain, and the final piece is clipped from 64 to 29.
  for (size_t at = 0, i = 0; at < msg.size(); ++i) {
    const size_t n = std::min(sizes[i % sizes.size()], msg.size() - at);
    pieces.emplace_back(msg.begin() + at, msg.begin() + at + n);
    at += n;
  }
  const Bytes expected = EvpDigest(peer, {msg});
  for (const Face &face : Faces()) {
    SCOPED_TRACE(face.name);
    EXPECT_EQ(face.digest(pieces), expected);
  }
  EVP_MD_free(peer);
}

TEST(Sm3, FinalLeavesDigestWordsAndZeroedBlock) {
  gm::SM3_CTX c;
  gm::SM3_Init(&c);
  gm::SM3_Update(&c, "abcdefghij", 10);
  unsigned char md[32];
  ASSERT_EQ(gm::SM3_Final(md, &c), 1);
  for (int i = 0; i < 8; ++i) {
    // Each byte is widened to unsigned before shifting, because a byte of 0x80 or more shifted
    // left by 24 would not fit a signed int. The first byte is the most significant.
    const uint32_t word = uint32_t{md[4 * i]} << 24 | uint32_t{md[4 * i + 1]} << 16 |
                          uint32_t{md[4 * i + 2]} << 8 | md[4 * i + 3];
    EXPECT_EQ(c.h[i], word) << i;
  }
  EXPECT_EQ(Bytes(c.block, c.block + 64), Bytes(64, 0));
}

// Past 2^32 blocks the bit count needs all 64 bits of the length field. The
// expected digest is the compression of the padding block built by hand.
TEST(Sm3, LengthFieldCountsBeyond32BitBlockCounts) {
  gm::SM3_CTX c;
  gm::SM3_Init(&c);
  c.nblocks = (uint64_t{1} << 32) + 3;
  // The copy must be taken before finishing, which changes the context. Both then start from the
  // same chaining value.
  gm::SM3_CTX expected = c;
  unsigned char pad[64] = {0x80};
  // (2^32 + 3) * 512 is 0x20000000600, so the length bytes are 00 00 02 00 00 00 06 00. A block
  // count cut to 32 bits would lose the 02. No message bytes are pending, so the 0x80 marker
  // stands first in the block.
  const uint64_t bits = c.nblocks * 512;
  for (int i = 0; i < 8; ++i) pad[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  gm::sm3_compress(&expected, pad);
  unsigned char md[32];
  gm::SM3_Final(md, &c);
  EXPECT_EQ(std::memcmp(c.h, expected.h, sizeof(c.h)), 0);
}

TEST(Sm3, NullArgumentsFailWithoutEffect) {
  unsigned char md[32] = {};
  uint32_t words[8] = {};
  EXPECT_EQ(gm::SM3_Init(nullptr), 0);
  EXPECT_EQ(gm::SM3_Update(nullptr, "a", 1), 0);
  EXPECT_EQ(gm::SM3_Final(md, nullptr), 0);
  // The buffer began as zeros, so this shows that the failed call wrote nothing to it.
  EXPECT_EQ(Bytes(md, md + 32), Bytes(32, 0));
  EXPECT_EQ(gm::sm3ref_init(nullptr), 0);
  EXPECT_EQ(gm::sm3ref_words_to_bytes(nullptr, md), 0);
  EXPECT_EQ(gm::sm3ref_words_to_bytes(words, nullptr), 0);
}

// C++ leaves a 32-bit shift by 32 undefined, so a plain pair of shifts would break at counts 0 and
// 32. Counts work modulo 32: 36 acts as 4 and moves the leading digit 1 to the end.
TEST(Sm3, RotateIsDefinedForEveryCount) {
  EXPECT_EQ(gm::rotl32(0x12345678, 0), 0x12345678u);
  EXPECT_EQ(gm::rotl32(0x12345678, 32), 0x12345678u);
  EXPECT_EQ(gm::rotl32(0x80000001, 1), 0x00000003u);
  EXPECT_EQ(gm::rotl32(0x12345678, 36), 0x23456781u);
}

TEST(Sm3, DigestObjectRunsOurCode) {
  const EVP_MD *md = gm::EVP_sm3();
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(EVP_MD_get_type(md), gm::sm_nid(gm::SmObject::sm3));
  EXPECT_EQ(EVP_MD_get_pkey_type(md), gm::sm_nid(gm::SmObject::sm2_sm3));
  EXPECT_EQ(EVP_MD_get_size(md), 32);
  EXPECT_EQ(EVP_MD_get_block_size(md), 64);
  // Repeated calls must return the same object, as the pointer comparison on the context below
  // also expects.
  EXPECT_EQ(gm::EVP_sm3(), md);

  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestInit_ex(ctx, md, nullptr), 1);
  EXPECT_EQ(EVP_MD_CTX_get0_md(ctx), md);
  ASSERT_EQ(EVP_DigestUpdate(ctx, "abcde", 5), 1);
  // The context data is our SM3_CTX holding the five pending bytes.
  const auto *state = static_cast<const gm::SM3_CTX *>(EVP_MD_CTX_get0_md_data(ctx));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->num, 5);
  EXPECT_EQ(std::memcmp(state->block, "abcde", 5), 0);

  // A copy taken mid-message finishes the same message.
  EVP_MD_CTX *copy = EVP_MD_CTX_new();
  // Both contexts now hold the five bytes and get the same ending. If they shared state, the
  // second update would add its bytes to the first message and the digests would be wrong.
  ASSERT_EQ(EVP_MD_CTX_copy_ex(copy, ctx), 1);
  unsigned char a[32], b[32];
  unsigned int len = 0;
  EVP_DigestUpdate(ctx, "fgh", 3);
  EVP_DigestUpdate(copy, "fgh", 3);
  EVP_DigestFinal_ex(ctx, a, &len);
  EVP_DigestFinal_ex(copy, b, &len);
  EXPECT_EQ(Bytes(a, a + 32), OneShotDigest({Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}}));
  EXPECT_EQ(Bytes(b, b + 32), Bytes(a, a + 32));
  EVP_MD_CTX_free(copy);
  EVP_MD_CTX_free(ctx);
}

}  // namespace
