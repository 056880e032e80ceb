/*
 * Checks two helpers for configuration text: one reads a size such as "10MB", the other replaces
 * %E(NAME) by the value of an environment variable. Both rewrite the caller's buffer in place, so
 * the tests work on writable copies and compare the text left behind as well as the result.
 * Failures are recognised by a message on the diagnostic channel, which is emptied before each
 * table of cases and read again after each call.
 */
#include "zlog/zc_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "diag_capture.h"

namespace {

using vorn::test::DiagTake;

TEST(ByteSize, ParsesSuffixesAndRejectsWhatIsNotAPositiveSize) {
  struct Case {
    const char *text;
    size_t bytes;
    const char *compacted;
    const char *diag;  // expected on the error channel, or null
  };
  // A suffix with B counts in powers of 1024, one without in powers of 1000: "10MB" is 10 x
  // 1048576, "10M" is 10 x 1000000. White space is removed from the buffer before the number is
  // read. Zero, negative and missing numbers give 0 without a message, unlike the overflows. The
  // last two rows sit on the limit: 8589934592 x 2^30 is 2^63, one above LONG_MAX, and one unit
  // less still fits.
  const Case cases[] = {
      {"10MB", 10485760, "10MB", nullptr},
      {"10M", 10000000, "10M", nullptr},
      {"2 kb", 2048, "2kb", nullptr},
      {"1 0 K", 10000, "10K", nullptr},
      {" 3\tmb\n", 3145728, "3mb", nullptr},
      {"1024", 1024, "1024", nullptr},
      {"1024B", 1024, "1024B", nullptr},
      {"7g", 7000000000, "7g", nullptr},
      {"1GB", 1073741824, "1GB", nullptr},
      {"3x", 3, "3x", "Wrong suffix parsing size in bytes for string [3x], ignoring suffix"},
      {"-5k", 0, "-5k", nullptr},
      {"MB", 0, "MB", nullptr},
      {"0", 0, "0", nullptr},
      {"-1", 0, "-1", nullptr},
      {"", 0, "", nullptr},
      // Beyond LONG_MAX, before or after the multiplier.
      {"99999999999999999999", 0, "99999999999999999999", "too large"},
      {"9300000000G", 0, "9300000000G", "too large"},
      {"8589934592GB", 0, "8589934592GB", "too large"},
      {"8589934591GB", 9223372035781033984u, "8589934591GB", nullptr},
  };
  DiagTake();
  for (const Case &c : cases) {
    // The terminator is copied too, so the buffer has no spare byte for the function to use.
    std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
    EXPECT_EQ(zc_parse_byte_size(text.data()), c.bytes) << c.text;
    EXPECT_STREQ(text.data(), c.compacted);
    std::string diag = DiagTake();
    if (c.diag) {
      EXPECT_NE(diag.find(c.diag), std::string::npos) << c.text << ": " << diag;
    } else {
      EXPECT_EQ(diag, "") << c.text;
    }
  }
  EXPECT_EQ(zc_parse_byte_size(nullptr), 0u);
  EXPECT_NE(DiagTake().find("astring is null or 0"), std::string::npos);
}

class ReplaceEnv : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VORN_T_HOME", "/root", 1);
    setenv("VORN_T_A", "xyz", 1);
    setenv("VORN_T_B", "1", 1);
    // Its value looks like a reference itself, which shows whether inserted text is scanned again.
    setenv("VORN_T_REF", "%E(VORN_T_A)", 1);
    setenv("VORN_T_LONG", std::string(3000, 'L').c_str(), 1);
    unsetenv("VORN_T_UNSET");
  }
};

TEST_F(ReplaceEnv, ReplacesReferencesWithTheirFormattedValues) {
  struct Case {
    const char *text;
    const char *result;
  };
  // Width, precision and the minus flag act as in a printf string conversion: %-8E pads "/root" to
  // eight columns, and the blank before %m follows. A doubled percent sign is no escape here; the
  // first one stays and the second starts the reference. Conversions with other letters and an E
  // without a name in brackets stay as they are.
  const Case cases[] = {
      {"%d(%F) %-8E(VORN_T_HOME) %m", "%d(%F) /root    %m"},
      {"%E(VORN_T_A)%E(VORN_T_B)", "xyz1"},
      {"%8E(VORN_T_A)|", "     xyz|"},
      {"%.2E(VORN_T_A)|%5.1E(VORN_T_A)|%05E(VORN_T_B)", "xy|    x|    1"},
      {"%%E(VORN_T_A)", "%xyz"},
      {"%-5V %ms %E() %Ex", "%-5V %ms %E() %Ex"},
      // An inserted value is never scanned again.
      {"<%E(VORN_T_REF)>", "<%E(VORN_T_A)>"},
      // Unset variables give the empty text.
      {"[%E(VORN_T_UNSET)][%3E(VORN_T_UNSET)]", "[][   ]"},
      {"no references", "no references"},
  };
  for (const Case &c : cases) {
    char text[4097];
    snprintf(text, sizeof(text), "%s", c.text);
    EXPECT_EQ(zc_str_replace_env(text, sizeof(text)), 0) << c.text;
    EXPECT_STREQ(text, c.result) << c.text;
  }
}

TEST_F(ReplaceEnv, RefusesBrokenReferencesAndTextsThatDoNotFit) {
  struct Case {
    const char *text;
    size_t storage;
    const char *diag;
    const char *left;  // the text after the failure
  };
  // The storage decides which limit is hit. 8192 bytes would hold a 4097 column value, so those
  // rows fail in the formatting and not for lack of room. In the last row the 15 characters and
  // their terminator fill the 16 bytes exactly, while the value needs 3000.
  const Case cases[] = {
      {"100%", 4097, "in string[%] can't find match )", "100%"},
      {"%-5", 4097, "in string[%-5] can't find match )", "%-5"},
      {"a %E", 4097, "can't find match )", "a %E"},
      {"a %E(", 4097, "can't find match )", "a %E("},
      {"%E(VORN_T_A", 4097, "in string[%E(VORN_T_A] can't find match )", "%E(VORN_T_A"},
      {"%1.2.3E(VORN_T_A)", 4097, "wrong width", "%1.2.3E(VORN_T_A)"},
      {"%4097E(VORN_T_A)", 8192, "snprintf fail", "%4097E(VORN_T_A)"},
      {"%99999999999999999999E(VORN_T_A)", 8192, "snprintf fail",
       "%99999999999999999999E(VORN_T_A)"},
      // The first reference is replaced, the second does not fit.
      {"%E(VORN_T_B)%E(VORN_T_LONG)", 2000, "cause overlap", "1%E(VORN_T_LONG)"},
      {"%E(VORN_T_LONG)", 16, "repalce env_value[LLL", "%E(VORN_T_LONG)"},
  };
  DiagTake();
  for (const Case &c : cases) {
    std::vector<char> text(c.storage);
    snprintf(text.data(), text.size(), "%s", c.text);
    EXPECT_EQ(zc_str_replace_env(text.data(), text.size()), -1) << c.text;
    EXPECT_STREQ(text.data(), c.left);
    EXPECT_NE(DiagTake().find(c.diag), std::string::npos) << c.text;
  }
}

TEST_F(ReplaceEnv, FillsTheStorageExactly) {
  std::vector<char> text(4097);
  // The buffer receives "%4096E(VORN_T_A)". The result has 4093 blanks and "xyz", which with the
  // terminator takes all 4097 bytes.
  snprintf(text.data(), text.size(), "%%4096E(VORN_T_A)");
  ASSERT_EQ(zc_str_replace_env(text.data(), text.size()), 0);
  EXPECT_EQ(strlen(text.data()), 4096u);
  EXPECT_EQ(std::string(text.data() + 4093), "xyz");

  // 12 characters and the terminator: there is no free byte even before the replacement, which
  // must still succeed because the value is shorter than the reference.
  std::vector<char> exact(13);
  snprintf(exact.data(), exact.size(), "%%E(VORN_T_A)");
  ASSERT_EQ(zc_str_replace_env(exact.data(), exact.size()), 0);
  EXPECT_STREQ(exact.data(), "xyz");
}

}  // namespace
