/*
 * Checks the reference SM3 code piece by piece: the step functions, padding, byte and word
 * conversion, block processing, and the path from init through update to final. The context's
 * buflen and total are inspected directly, because update may hold bytes pending that total does
 * not yet count. The last test ties the reference to gm::SM3_digest by comparing both digests of
 * one 64-byte message.
 */
#include "gm/sm3ref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/crypto.h>

#include "gm/sm3.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Sm3Ref, FinalWritesHostOrderWords) {
  gm::sm3ref_ctx c;
  gm::sm3ref_init(&c);
  const size_t len = 3;
  uint32_t words[8];
  // No update comes first: final takes the last piece of input itself. The result is compared as
  // integers, with no byte swap.
  ASSERT_EQ(gm::sm3ref_final(&c, reinterpret_cast<const unsigned char *>("abc"), &len, words), 1);
  EXPECT_EQ(words[0], 0x66c7f0f4u);
  EXPECT_EQ(words[7], 0x8f4ba8e0u);
}

TEST(Sm3Ref, StepFunctionsRejectStepsPast63) {
  uint32_t out = 7;
  EXPECT_EQ(gm::sm3ref_T(15), 0x79CC4519u);
  EXPECT_EQ(gm::sm3ref_T(16), 0x7A879D8Au);
  EXPECT_EQ(gm::sm3ref_T(63), 0x7A879D8Au);
  EXPECT_EQ(gm::sm3ref_T(64), 0u);
  EXPECT_EQ(gm::sm3ref_FF(1, 2, 4, 64, &out), 0);
  EXPECT_EQ(gm::sm3ref_GG(1, 2, 4, 64, &out), 0);
  EXPECT_EQ(out, 7u);
  // These bytes hold the eight combinations of three input bits, so the output is the function's
  // truth table. For GG, 0xF0 selects the high nibble of 0xCC and the low nibble of 0xAA, giving
  // 0xCA.
  ASSERT_EQ(gm::sm3ref_FF(0xF0, 0xCC, 0xAA, 16, &out), 1);
  EXPECT_EQ(out, 0xE8u);  // majority
  ASSERT_EQ(gm::sm3ref_GG(0xF0, 0xCC, 0xAA, 16, &out), 1);
  EXPECT_EQ(out, 0xCAu);  // choice
}

TEST(Sm3Ref, PadSizesAndLayout) {
  struct Case {
    size_t pending;
    size_t expected_len;  // 0: refused
  };
  // Padding needs nine bytes, 0x80 and an 8-byte length: 55 + 9 = 64 fits one block, while 56 + 9
  // = 65 spills into a second.
  const Case cases[] = {{0, 64}, {55, 64}, {56, 128}, {63, 128}, {64, 128}, {65, 0}};
  unsigned char pending[65];
  // Starting at 1 keeps the pending bytes nonzero, so a dropped one cannot pass for zero padding.
  for (size_t i = 0; i < sizeof(pending); ++i) pending[i] = static_cast<unsigned char>(i + 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pending);
    unsigned char *buffer = nullptr;
    size_t len = 0;
    const uint32_t total = 0x12345678;
    const int ok = gm::sm3ref_pad(pending, c.pending, total, &buffer, &len);
    if (c.expected_len == 0) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(buffer, nullptr);
      continue;
    }
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(len, c.expected_len);
    Bytes expected(len, 0);
    std::memcpy(expected.data(), pending, c.pending);
    expected[c.pending] = 0x80;
    // The length field comes from total, not from the pending count: here it ends in 91 A2 B3 C0.
    const uint64_t bits = uint64_t{total} * 8;
    for (int i = 0; i < 8; ++i) expected[len - 8 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    EXPECT_EQ(Bytes(buffer, buffer + len), expected);
    OPENSSL_free(buffer);
  }
}

// A length that is not a multiple of four must not read past the input
// (the sanitizer build sees any overread of this exact-sized allocation).
TEST(Sm3Ref, BytesToWordsStopsAtTheInput) {
  std::unique_ptr<unsigned char[]> data(new unsigned char[5]{1, 2, 3, 4, 5});
  uint32_t *words = nullptr;
  size_t count = 0;
  ASSERT_EQ(gm::sm3ref_bytes_to_words(data.get(), 5, &words, &count), 1);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(words[0], 0x01020304u);
  EXPECT_EQ(words[1], 0x05000000u);
  OPENSSL_free(words);
}

TEST(Sm3Ref, ProcessBlockNeedsOneWholeBlock) {
  gm::sm3ref_ctx c;
  gm::sm3ref_init(&c);
  const unsigned char block[64] = {};
  const size_t short_len = 63, full_len = 64;
  EXPECT_EQ(gm::sm3ref_process_block(&c, block, &short_len), 0);
  EXPECT_EQ(gm::sm3ref_process_block(&c, nullptr, &full_len), 0);
  EXPECT_EQ(c.total, 0u);
  EXPECT_EQ(gm::sm3ref_process_block(&c, block, &full_len), 1);
  EXPECT_EQ(c.total, 64u);
}

TEST(Sm3Ref, NullDataIsANoOpAndFullBufferStaysPending) {
  gm::sm3ref_ctx c;
  gm::sm3ref_init(&c);
  const size_t len = 64;
  EXPECT_EQ(gm::sm3ref_update(&c, nullptr, &len), 1);
  EXPECT_EQ(c.buflen, 0u);
  const Bytes block(64, 'x');
  ASSERT_EQ(gm::sm3ref_update(&c, block.data(), &len), 1);
  // A full buffer waits for more input or for final, so total is still 0 and final pads 64 pending
  // bytes into two blocks.
  EXPECT_EQ(c.buflen, 64u);
  EXPECT_EQ(c.total, 0u);
  uint32_t words[8];
  unsigned char md[32], expected[32];
  ASSERT_EQ(gm::sm3ref_final(&c, nullptr, nullptr, words), 1);
  gm::sm3ref_words_to_bytes(words, md);
  gm::SM3_digest(block.data(), block.size(), expected);
  EXPECT_EQ(Bytes(md, md + 32), Bytes(expected, expected + 32));
}

}  // namespace
