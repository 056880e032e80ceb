/*
 * Exercises a growing text buffer through its limits: how it enlarges itself, where it stops, and
 * what text remains when something does not fit. Tests create buffers through NewBuf, write with
 * one of the appending calls, then compare the bytes between `start` and `tail`. The return code
 * tells the outcome: 0 when everything fit, 1 when the text was cut, -1 when the buffer has no
 * usable memory. One byte is kept for the terminator, so a buffer of size n holds n - 1
 * characters. Where messages matter, DiagTake is called beforehand to drop earlier ones, then
 * again to read the new ones.
 */
#include "zlog/buf.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "diag_capture.h"
#include "temp_dir.h"

namespace {

using vorn::test::DiagTake;

using vorn::test::Has;

// The length comes from `tail`, not from a terminator, so a wrong `tail` shows up as a wrong text.
std::string Text(const zlog_buf_t *buf) { return std::string(buf->start, buf->tail); }

// Turns a variable argument list into the va_list that zlog_buf_vprintf takes, and passes its
// return code on unchanged.
int Printf(zlog_buf_t *buf, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int rc = zlog_buf_vprintf(buf, format, args);
  va_end(args);
  return rc;
}

// Formats twice from one list: the buffer must not consume it.
int PrintfTwice(zlog_buf_t *buf, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int rc = zlog_buf_vprintf(buf, format, args);
  // Or-ing the codes keeps a failure of either call visible, since success is 0.
  rc |= zlog_buf_vprintf(buf, format, args);
  va_end(args);
  return rc;
}

// unique_ptr does not call its deleter on null, so a refused zlog_buf_new simply yields an empty
// Buf that ASSERT_TRUE can catch.
struct BufDeleter {
  void operator()(zlog_buf_t *buf) const { zlog_buf_del(buf); }
};
using Buf = std::unique_ptr<zlog_buf_t, BufDeleter>;
// A `max` of 0 means the buffer may grow without limit, and a null `mark` means cut text gets no
// ending mark.
Buf NewBuf(size_t min, size_t max, const char *mark) { return Buf(zlog_buf_new(min, max, mark)); }

// With a maximum set, growth is exact: 3000 characters and a terminator need 3001 bytes, so 1024
// grows by 1977. `end` is the last byte, the one reserved for the terminator, hence start + 3000.
TEST(TextBuffer, GrowsByTheShortfallUpToItsMaximum) {
  Buf buf = NewBuf(1024, 2097152, "...\n");
  ASSERT_TRUE(buf);
  std::string text(3000, 'x');
  EXPECT_EQ(Printf(buf.get(), "%s", text.c_str()), 0);
  EXPECT_EQ(buf->size_real, 3001u);
  EXPECT_EQ(Text(buf.get()), text);
  EXPECT_EQ(*buf->tail, '\0');
  EXPECT_EQ(buf->end, buf->start + 3000);

  // Appends grow by exactly what is missing too, the free byte at the
  // tail kept.
  EXPECT_EQ(zlog_buf_append(buf.get(), "abcdef", 6), 0);
  EXPECT_EQ(buf->size_real, 3007u);
}

TEST(TextBuffer, GrowsByHalfAgainWithoutAMaximum) {
  Buf buf = NewBuf(100, 0, nullptr);
  ASSERT_TRUE(buf);
  std::string text(149, 'y');  // 99 bytes of room, 50 missing
  EXPECT_EQ(zlog_buf_append(buf.get(), text.data(), text.size()), 0);
  // Without a maximum the shortfall is enlarged by half to spare later resizes: 50 missing bytes
  // become 75, and 100 + 75 = 175.
  EXPECT_EQ(buf->size_real, 175u);
  EXPECT_EQ(Text(buf.get()), text);
}

// Minimum and maximum are equal, so no growth is possible: 1025 bytes hold 1024 characters and the
// last 'z' is lost. Formatting and plain appending reach the limit by different paths, told apart
// by their messages.
TEST(TextBuffer, CutsAtTheMaximumWithoutAMark) {
  std::string text(1025, 'z');
  for (bool formatted : {false, true}) {
    Buf buf = NewBuf(1025, 1025, nullptr);
    ASSERT_TRUE(buf);
    DiagTake();
    int rc = formatted ? Printf(buf.get(), "%s", text.c_str())
                       : zlog_buf_append(buf.get(), text.data(), text.size());
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(Text(buf.get()), text.substr(0, 1024));
    EXPECT_EQ(buf->tail, buf->end);
    EXPECT_TRUE(Has(DiagTake(), formatted ? "can't extend, so truncate" : "can't extend, so output"));
  }
}

// Every appending operation, given a text that does not fit after a
// 40-character prefix, fills the buffer exactly to `end`, keeps the prefix
// and the beginning of the text and ends with the mark.
TEST(TextBuffer, EveryAppendEndsACutTextWithTheMark) {
  const std::string prefix(40, 'p');
  const std::string body = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Op {
    const char *name;
    std::function<int(zlog_buf_t *)> run;
    std::string expected_start;  // what precedes the mark
  };
  const Op ops[] = {
      {"vprintf", [&](zlog_buf_t *b) { return Printf(b, "%s", body.c_str()); }, body},
      {"append", [&](zlog_buf_t *b) { return zlog_buf_append(b, body.data(), body.size()); },
       body},
      {"adjust left",
       [&](zlog_buf_t *b) { return zlog_buf_adjust_append(b, "abc", 3, 1, 60, 0); },
       "abc" + std::string(60, ' ')},
      {"adjust right",
       [&](zlog_buf_t *b) { return zlog_buf_adjust_append(b, "abc", 3, 0, 60, 0); },
       std::string(57, ' ') + "abc"},
      {"dec64", [&](zlog_buf_t *b) { return zlog_buf_printf_dec64(b, UINT64_MAX, 30); },
       "0000000000" "18446744073709551615"},
  };
  // The numbers behind each expectation: 64 bytes hold 63 characters, the prefix takes 40 and the
  // mark 4, which leaves 19 for the text. For dec64 that is ten padding zeros and the digits
  // 184467440; for "adjust right" it is 19 spaces, with "abc" cut off entirely. Characters of
  // `expected_start` past the 19th are not compared.
  for (const Op &op : ops) {
    Buf buf = NewBuf(16, 64, "...\n");
    ASSERT_TRUE(buf);
    ASSERT_EQ(zlog_buf_append(buf.get(), prefix.data(), prefix.size()), 0);
    EXPECT_EQ(op.run(buf.get()), 1) << op.name;
    EXPECT_EQ(buf->size_real, 64u);
    EXPECT_EQ(buf->tail, buf->end) << op.name;
    std::string text = Text(buf.get());
    ASSERT_EQ(text.size(), 63u);
    EXPECT_EQ(text, prefix + op.expected_start.substr(0, 19) + "...\n") << op.name;

    // Once full, further appends find no room and leave the mark in place.
    EXPECT_EQ(zlog_buf_append(buf.get(), "more", 4), 1);
    EXPECT_EQ(Text(buf.get()), text);
  }
}

// Eight bytes hold seven characters, fewer than the ten of the mark. The mark is then cut itself
// and covers the whole text, so nothing is written before `start` or past `end`.
TEST(TextBuffer, AMarkLongerThanTheTextReplacesIt) {
  Buf buf = NewBuf(8, 8, "0123456789");
  ASSERT_TRUE(buf);
  EXPECT_EQ(zlog_buf_append(buf.get(), "abcdefghij", 10), 1);
  EXPECT_EQ(Text(buf.get()), "0123456");
}

TEST(TextBuffer, NumberWriters) {
  struct Case {
    std::function<int(zlog_buf_t *)> run;
    const char *text;
  };
  // The last argument is a minimum width filled with leading zeros. It does not shorten a longer
  // number: 123456 at width 3 keeps all six digits. Width 0 adds no padding, yet the value 0 still
  // prints one digit.
  const Case cases[] = {
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec32(b, 7, 3); }, "007"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec32(b, 123456, 3); }, "123456"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec32(b, 0, 0); }, "0"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec32(b, UINT32_MAX, 0); }, "4294967295"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec32(b, 5, 6); }, "000005"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_hex(b, 10, 2); }, "0a"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_hex(b, 0x1234, 6); }, "001234"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_hex(b, 0xffffffff, 0); }, "ffffffff"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec64(b, 0, 10); }, "0000000000"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec64(b, UINT64_MAX, 0); },
       "18446744073709551615"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec64(b, 4294967296u, 0); }, "4294967296"},
      {[](zlog_buf_t *b) { return zlog_buf_printf_dec64(b, 1, 10); }, "0000000001"},
  };
  for (const Case &c : cases) {
    // Two bytes leave room for one character, so all but the single-digit case also have to grow
    // the buffer.
    Buf buf = NewBuf(2, 0, nullptr);
    ASSERT_TRUE(buf);
    EXPECT_EQ(c.run(buf.get()), 0) << c.text;
    EXPECT_EQ(Text(buf.get()), c.text);
  }
}

// Output is cut from the right, as with text, so what remains is the beginning of the padded
// number. In the last case three places are free after "abcd", and 98765 leaves 987.
TEST(TextBuffer, NumbersCutAtTheMaximumKeepZerosThenLeadingDigits) {
  struct Case {
    const char *prefix;
    uint32_t value;
    int width;
    const char *text;
  };
  const Case cases[] = {
      {"abc", 12345, 8, "abc0001"},  // room 4: three zeros, one digit
      {"abcdef", 5, 4, "abcdef0"},   // room 1: one zero
      {"abcd", 98765, 0, "abcd987"},
  };
  for (const Case &c : cases) {
    Buf buf = NewBuf(8, 8, nullptr);
    ASSERT_TRUE(buf);
    ASSERT_EQ(zlog_buf_append(buf.get(), c.prefix, strlen(c.prefix)), 0);
    EXPECT_EQ(zlog_buf_printf_dec32(buf.get(), c.value, c.width), 1);
    EXPECT_EQ(Text(buf.get()), c.text);
  }
}

TEST(TextBuffer, AlignedAppend) {
  // `max_width` first shortens the string, with 0 for no limit, then `min_width` pads the result:
  // "abcdef" with 5 and 2 becomes "ab" behind three spaces. A nonzero `left` puts the padding
  // after the string. When room runs out, the padded whole is cut at its right end, so padding on
  // the left can displace the string completely.
  struct Case {
    const char *str;
    int left;
    size_t min_width, max_width;
    size_t room;  // text bytes the buffer can hold
    int rc;
    const char *text;
  };
  const Case cases[] = {
      {"abc", 1, 6, 0, 100, 0, "abc   "},
      {"abc", 0, 6, 0, 100, 0, "   abc"},
      {"abcdef", 0, 5, 2, 100, 0, "   ab"},
      {"abcdef", 1, 0, 2, 100, 0, "ab"},
      {"abc", 0, 2, 0, 100, 0, "abc"},
      {"abc", 1, 6, 0, 4, 1, "abc "},
      {"abc", 0, 6, 0, 4, 1, "   a"},
      {"abc", 0, 9, 0, 4, 1, "    "},
  };
  for (const Case &c : cases) {
    Buf buf = NewBuf(c.room + 1, c.room + 1, nullptr);
    ASSERT_TRUE(buf);
    EXPECT_EQ(zlog_buf_adjust_append(buf.get(), c.str, strlen(c.str), c.left, c.min_width,
                                     c.max_width),
              c.rc)
        << c.text;
    EXPECT_EQ(Text(buf.get()), c.text);
  }
}

TEST(TextBuffer, FormattingLeavesTheCallersArgumentListUntouched) {
  // Four bytes are too few for the 23 characters of the first pass, so the buffer must grow and
  // format again. Each attempt needs its own copy of the list; otherwise the second would read
  // past the arguments.
  Buf buf = NewBuf(4, 0, nullptr);
  ASSERT_TRUE(buf);
  EXPECT_EQ(PrintfTwice(buf.get(), "%s-%d|", "long enough to grow", 42), 0);
  EXPECT_EQ(Text(buf.get()), "long enough to grow-42|long enough to grow-42|");
}

// No maximum is set, so the huge request leads to a resize, not to a cut. The length far exceeds
// the one-character literal, which works because growth fails before anything is copied. From then
// on `start` is null and even an empty append must answer -1.
TEST(TextBuffer, AFailedResizeLeavesTheBufferRefusingEveryWrite) {
  Buf buf = NewBuf(100, 0, "...\n");
  ASSERT_TRUE(buf);
  DiagTake();
  // A shortfall whose growth cannot be represented fails like realloc.
  EXPECT_EQ(zlog_buf_append(buf.get(), "x", SIZE_MAX - 10), -1);
  EXPECT_TRUE(Has(DiagTake(), "realloc fail"));
  EXPECT_EQ(buf->start, nullptr);
  const std::function<int(zlog_buf_t *)> ops[] = {
      [](zlog_buf_t *b) { return Printf(b, "%d", 1); },
      [](zlog_buf_t *b) { return zlog_buf_append(b, "a", 1); },
      [](zlog_buf_t *b) { return zlog_buf_append(b, "", 0); },
      [](zlog_buf_t *b) { return zlog_buf_adjust_append(b, "a", 1, 0, 3, 0); },
      [](zlog_buf_t *b) { return zlog_buf_printf_dec32(b, 1, 0); },
      [](zlog_buf_t *b) { return zlog_buf_printf_dec64(b, 1, 0); },
      [](zlog_buf_t *b) { return zlog_buf_printf_hex(b, 1, 0); },
  };
  for (const auto &op : ops) {
    EXPECT_EQ(op(buf.get()), -1);
    EXPECT_TRUE(Has(DiagTake(), "pre-use of zlog_buf_resize fail, so can't convert"));
  }
}

// Both limits are checked from each side: a mark of 1025 characters is refused, one of 1024
// accepted. A maximum below the minimum is refused unless it is 0, which stands for no limit.
TEST(TextBuffer, RefusesBadSizesAndMarks) {
  std::string long_mark(1025, '.');
  DiagTake();
  EXPECT_EQ(zlog_buf_new(0, 10, nullptr), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "buf_size_min == 0, not allowed"));
  EXPECT_EQ(zlog_buf_new(10, 9, nullptr), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "buf_size_max[9] < buf_size_min[10] && buf_size_max != 0"));
  EXPECT_EQ(zlog_buf_new(10, 10, long_mark.c_str()), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "] overflow"));
  Buf ok = NewBuf(10, 10, std::string(1024, '.').c_str());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->truncate_str_len, 1024u);
}

}  // namespace
