/*
 * Checks how format definitions are parsed and rendered. A definition line becomes a list of
 * specs, an event is filled with one record, and zlog_format_gen_msg runs the specs over it into
 * the thread's message buffer, from which the tests copy the text between start and tail. The
 * fixture supplies a thread object sized by a ScopedConf and a time cache counter shared by all
 * definitions parsed in one test. Faulty definitions are recognised by a null result and the text
 * from DiagTake.
 */
#include "zlog/format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "env_conf.h"
#include "temp_dir.h"
#include "zlog/spec.h"
#include "zlog/zc_profile.h"

namespace {

using vorn::test::DiagTake;
using vorn::test::ScopedConf;

using vorn::test::Has;

// 2026-12-17 11:30:05 in the fixed time zone of these tests.
constexpr time_t kStamp = 1797507005;

struct FormatDeleter {
  void operator()(zlog_format_t *f) const { zlog_format_del(f); }
};
using Format = std::unique_ptr<zlog_format_t, FormatDeleter>;

// The defaults describe the record most expectations are written for, and a test changes just the
// field it is about. A null file or func is passed on with length 0. With fixed_time off, the
// stamp stays zero and rendering has to read the clock.
struct Record {
  int level = 40;
  const char *file = "a/b.c";
  long line = 7;
  const char *func = "fn";
  suseconds_t usec = 0;
  bool fixed_time = true;
};

// Fills the event of `t` for one record and renders `formats` in turn while
// the record's arguments are alive, as a logging call does.
std::vector<std::string> RenderRecord(zlog_thread_t *t, const std::vector<zlog_format_t *> &formats,
                                      const Record &record, const char *format, ...) {
  va_list args;
  va_start(args, format);
  zlog_event_set_fmt(t->event, "cat", 3, record.file, record.file ? strlen(record.file) : 0,
                     record.func, record.func ? strlen(record.func) : 0, record.line,
                     record.level, format, args);
  // Must follow zlog_event_set_fmt, which resets the stamp to zero.
  if (record.fixed_time) t->event->stamp = {kStamp, record.usec};
  std::vector<std::string> texts;
  for (zlog_format_t *f : formats) {
    EXPECT_EQ(zlog_format_gen_msg(f, t), 0);
    // Copied at once, because the next format is rendered into the same buffer from its start.
    texts.emplace_back(t->msg_buf->start, t->msg_buf->tail);
  }
  va_end(args);
  return texts;
}

class Formats : public ::testing::Test {
 protected:
  // Dates are rendered in local time, so the zone is pinned before the first test; otherwise the
  // expected 11:30:05 would depend on the machine.
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void SetUp() override {
    // The last argument gives the thread 16 time caches. Each %d or %D parsed in a test takes the
    // next index, so the formats a test renders must not use indexes beyond 15.
    thread_ = zlog_thread_new(1, conf_.conf()->buf_size_min, conf_.conf()->buf_size_max, 16);
    ASSERT_NE(thread_, nullptr);
    DiagTake();
  }
  void TearDown() override { zlog_thread_del(thread_); }

  // Wraps the pattern into a complete definition line named f. A faulty pattern gives an empty
  // pointer, which the caller has to check, and the counter keeps growing from one call to the
  // next.
  Format Parse(const std::string &pattern) {
    return Format(zlog_format_new(("f = \"" + pattern + "\"").c_str(), &time_cache_count_));
  }

  // Renders whatever the event holds at the moment, without filling it; tests use it after
  // zlog_event_set_hex or for formats that read no message.
  std::string Render(zlog_format_t *format) {
    EXPECT_EQ(zlog_format_gen_msg(format, thread_), 0);
    return std::string(thread_->msg_buf->start, thread_->msg_buf->tail);
  }

  // Renders `pattern` for a record with the message "hi".
  std::string Render(const std::string &pattern, const Record &record = Record()) {
    Format format = Parse(pattern);
    EXPECT_TRUE(format) << pattern;
    if (!format) return "<no format>";
    return RenderRecord(thread_, {format.get()}, record, "%s", "hi")[0];
  }

  // Outlives the thread object: SetUp creates the thread after this member exists, and TearDown
  // deletes it before the configuration is taken back.
  ScopedConf conf_;
  zlog_thread_t *thread_ = nullptr;
  int time_cache_count_ = 0;
};

TEST_F(Formats, TheDefaultPatternRendersByteExact) {
  // Literal text between conversions becomes a spec of its own, so this pattern yields twelve
  // pieces. They are compared first, which tells a wrong split from a wrong rendering.
  Format format = Parse("%D %V [%p:%F:%L] %m%n");
  ASSERT_TRUE(format);
  std::vector<std::string> pieces;
  for (int i = 0; i < format->specs->len; i++) {
    auto *spec = static_cast<zlog_spec_t *>(format->specs->array[i]);
    pieces.emplace_back(spec->str, spec->len);
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"%D", " ", "%V", " [", "%p", ":", "%F", ":", "%L",
                                              "] ", "%m", "%n"}));
  EXPECT_EQ(RenderRecord(thread_, {format.get()}, Record(), "%s", "hi")[0],
            "2026-12-17 11:30:05 INFO [" + std::to_string(getpid()) + ":a/b.c:7] hi\n");
}

TEST_F(Formats, WidthsCutAndPadTheWholeConversion) {
  struct Case {
    const char *pattern;
    int level;
    const char *text;
  };
  // The cut comes before the padding: %8.3V shortens INFO to INF and then puts five spaces in
  // front. The edge cases are a leading 0, which still pads with spaces, a minus without a width,
  // which changes nothing, and a precision of 0, which does not cut.
  const Case cases[] = {
      {"%-6V|", 40, "INFO  |"},   {"%-6V|", 60, "NOTICE|"},  {"%.3V", 40, "INF"},
      {"%8.3V", 40, "     INF"},  {"%05V", 40, " INFO"},     {"%6v|", 20, " debug|"},
      {"%-5m|", 40, "hi   |"},    {"%.1m", 40, "h"},         {"%-4.1m|", 40, "h   |"},
      {"%3c|%-3c|", 40, "cat|cat|"}, {"[%10L]", 40, "[         7]"}, {"%-V|", 40, "INFO|"},
      {"%.0V|", 40, "INFO|"},
  };
  for (const Case &c : cases) {
    Record record;
    record.level = c.level;
    EXPECT_EQ(Render(c.pattern, record), c.text) << c.pattern;
  }
}

TEST_F(Formats, TimeConversions) {
  struct Case {
    const char *pattern;
    suseconds_t usec;
    const char *text;
  };
  // Milliseconds are cut, not rounded: 999999 microseconds give 999. %ms is one conversion only
  // when the s follows directly, so "%m s" is the message and a literal s. %D takes no argument
  // and leaves (x) as text, while %m inside the parentheses of %d is the month, hence 202612.
  const Case cases[] = {
      {"%d", 0, "2026-12-17 11:30:05"},      {"%d()", 0, "2026-12-17 11:30:05"},
      {"%D", 0, "2026-12-17 11:30:05"},      {"%d(%H:%M:%S)", 0, "11:30:05"},
      {"%ms %us", 5, "000 000005"},          {"%ms %us", 123456, "123 123456"},
      {"%ms|%m s", 999999, "999|hi s"},      {"%D(x)", 0, "2026-12-17 11:30:05(x)"},
      {"%d(%Y)%d(%m)", 0, "202612"},         {"%-6ms|", 42000, "042   |"},
  };
  for (const Case &c : cases) {
    Record record;
    record.usec = c.usec;
    EXPECT_EQ(Render(c.pattern, record), c.text) << c.pattern;
  }
}

TEST_F(Formats, TimeConversionsTakeConsecutiveCaches) {
  int before = time_cache_count_;
  Format first = Parse("%d %D %d(%H)");
  Format second = Parse("%m %d(%S)");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // Four conversions in two formats share one run of indexes. The spaces are specs too, so the
  // time conversions of the first format sit at positions 0, 2 and 4.
  EXPECT_EQ(time_cache_count_, before + 4);
  EXPECT_EQ(static_cast<zlog_spec_t *>(first->specs->array[0])->time_cache_index, before);
  EXPECT_EQ(static_cast<zlog_spec_t *>(first->specs->array[2])->time_cache_index, before + 1);
  EXPECT_EQ(static_cast<zlog_spec_t *>(first->specs->array[4])->time_cache_index, before + 2);
  EXPECT_EQ(static_cast<zlog_spec_t *>(second->specs->array[2])->time_cache_index, before + 3);

  // The clock is read once per record: every rule renders the same time.
  Format a = Parse("%d(%T).%us");
  Format b = Parse("%d(%T).%us");
  Record now;
  // Leaves the stamp at zero, so the first format has to fetch the time and the second finds it in
  // the event. Microseconds are in the pattern because a second reading within the same second
  // would otherwise go unnoticed.
  now.fixed_time = false;
  std::vector<std::string> texts = RenderRecord(thread_, {a.get(), b.get()}, now, "x");
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_NE(thread_->event->stamp.tv_sec, 0);
}

TEST_F(Formats, SourceAndProcessConversions) {
  Record no_file;
  no_file.file = nullptr;
  Record no_func;
  no_func.func = nullptr;
  Record deep;
  deep.file = "src/x/y.c";
  Record minus_one;
  minus_one.line = -1;
  const std::string pid = std::to_string(getpid());
  struct Case {
    const char *pattern;
    Record record;
    std::string text;
  };
  // %f keeps what follows the last slash and %F the whole path. %L prints the line as an unsigned
  // 64-bit number, so -1 comes out as 2^64 - 1. %p appears twice to show that a repeated pid
  // renders alike.
  const Case cases[] = {
      {"%f|%F", deep, "y.c|src/x/y.c"},
      {"%f", Record(), "b.c"},
      {"%f|%F|%U", no_file, "(file=null)|(file=null)|fn"},
      {"%U", no_func, "(func=null)"},
      {"%L", minus_one, "18446744073709551615"},
      {"%p|%p", Record(), pid + "|" + pid},
      {"%c %% %n|", Record(), "cat % \n|"},
      {"%H", Record(), thread_->event->host_name},
      {"%t|%T", Record(),
       std::string(thread_->event->tid_hex_str) + "|" + thread_->event->tid_str},
  };
  for (const Case &c : cases) EXPECT_EQ(Render(c.pattern, c.record), c.text) << c.pattern;
  Record y;
  // With no slash in the path, %f gives all of it.
  y.file = "y.c";
  EXPECT_EQ(Render("%f", y), "y.c");
}

TEST_F(Formats, ContextValuesAndMissingKeys) {
  // A key without a value renders as nothing but leaves a diagnostic; the record itself is still
  // produced.
  EXPECT_EQ(Render("[%M(user)]"), "[]");
  EXPECT_TRUE(Has(DiagTake(), "zlog_mdc_get_kv key[user] fail"));
  ASSERT_EQ(zlog_mdc_put(thread_->mdc, "user", "alice"), 0);
  EXPECT_EQ(Render("[%M(user)] [%-7M(user)] [%M()]"), "[alice] [alice  ] []");
}

TEST_F(Formats, MessageMarkers) {
  Format format = Parse("%m");
  ASSERT_TRUE(format);
  // Null data and, below, a null format string are no errors: each renders as a marker in place of
  // the message.
  zlog_event_set_hex(thread_->event, "cat", 3, nullptr, 0, nullptr, 0, 1, 40, nullptr, 0);
  EXPECT_EQ(Render(format.get()), "buf=(null)");
  EXPECT_EQ(RenderRecord(thread_, {format.get()}, Record(), nullptr)[0], "format=(null)");
}

TEST_F(Formats, HexDumpLayout) {
  const std::string header =
      "\n             0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F    0123456789ABCDEF";
  // A missing byte takes three columns, as wide as "41 ", which keeps the text column aligned in a
  // short last row.
  auto blanks = [](int columns) { return std::string(3 * columns, ' '); };
  const std::string sixteen = "0123456789ABCDEF";
  const std::string sixteen_hex = "30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 ";
  struct Case {
    std::string data;
    std::string dump;
  };
  // Bytes 0x20 to 0x7e show as themselves in the text column and the others tried here as a dot.
  // Empty data still gets one blank row. The explicit length 3 keeps the NUL as a third byte.
  const Case cases[] = {
      {"", header + "\n0000000001   " + blanks(16) + "  " + std::string(16, ' ')},
      {std::string("AB\0", 3),
       header + "\n0000000001   41 42 00 " + blanks(13) + "  AB." + std::string(13, ' ')},
      {sixteen, header + "\n0000000001   " + sixteen_hex + "  " + sixteen},
      {sixteen + "G", header + "\n0000000001   " + sixteen_hex + "  " + sixteen +
                          "\n0000000002   47 " + blanks(15) + "  G" + std::string(15, ' ')},
      {"\x7f\x80\xff\x1f ~", header + "\n0000000001   7f 80 ff 1f 20 7e " + blanks(10) +
                                 "  .... ~" + std::string(10, ' ')},
  };
  Format format = Parse("%m");
  ASSERT_TRUE(format);
  for (const Case &c : cases) {
    zlog_event_set_hex(thread_->event, "cat", 3, nullptr, 0, nullptr, 0, 1, 40, c.data.data(),
                       c.data.size());
    std::string dump = Render(format.get());
    EXPECT_EQ(dump, c.dump) << c.data.size();
    // Each row is 80 characters: newline, 10 digits, 3 spaces, 48 for the bytes, 2 spaces and 16
    // for the text. The header has the same size. For 17 bytes the division gives (17 + 15) / 16 =
    // 2 rows, so 240 characters; the last term adds the blank row of empty data.
    EXPECT_EQ(dump.size(), 80u * (1 + (c.data.size() + 15) / 16 + (c.data.empty() ? 1 : 0)));
  }
}

TEST_F(Formats, EnvironmentReferencesAndQuotesInPatterns) {
  setenv("VORN_T_APP", "app", 1);
  EXPECT_EQ(Render("%E(VORN_T_APP)[%-5E(VORN_T_APP)] %m"), "app[app  ] hi");
  // The pattern runs to the last quote of the line, so the inner quote belongs to it and the text
  // behind is ignored. Blanks around the name are skipped.
  Format quoted(zlog_format_new("  q_1\t=  \"a\"b\" trailing", &time_cache_count_));
  ASSERT_TRUE(quoted);
  EXPECT_STREQ(quoted->name, "q_1");
  EXPECT_STREQ(quoted->pattern, "a\"b");
  // An empty pattern is valid, unlike a missing one, and simply has no specs.
  Format empty(zlog_format_new("e = \"\"", &time_cache_count_));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->specs->len, 0);
  EXPECT_EQ(Render(empty.get()), "");
}

TEST_F(Formats, FaultyDefinitionsAreRefusedWithTheirCause) {
  struct Case {
    std::string line;
    const char *diag;
  };
  const Case cases[] = {
      {"f = \"%x\"", "str[%x] in wrong format, p[x]"},
      {"f = \"%d(%H\"", "in string[%d(%H] can't find match ')'"},
      {"f = \"%M\"", "in string[%M] can't find match ')'"},
      {"f = \"%M(user\"", "can't find match ')'"},
      {"f = \"%-\"", "can't find match )"},
      {"f = \"100%\"", "in string[%] can't find match )"},
      {"f = \"%99999V\"", "width too large"},
      {"f = \"%.5000V\"", "width too large"},
      {"f = \"%M(" + std::string(1025, 'k') + ")\"", "longer than 1024"},
      {"f", "format[f], syntax wrong"},
      {"f \"%m\"", "syntax wrong"},
      {"= \"%m\"", "syntax wrong"},
      {"f = %m", "the 1st char of pattern is not \", line+nread[%m]"},
      {"bad-name = \"%m\"", "a_format->name[bad-name] character is not in [a-Z][0-9][_]"},
      {"f = \"%m", "there is no \" at end of pattern, line[f = \"%m]"},
      {"f = \"" + std::string(4097, 'x') + "\"", "pattern is too long"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zlog_format_new(c.line.c_str(), &time_cache_count_), nullptr) << c.line;
    // Taken in each round, so a cause can only match the line that was just refused.
    std::string diag = DiagTake();
    EXPECT_TRUE(Has(diag, c.diag)) << c.line << "\n" << diag;
  }
  // The boundary from the accepting side: 4096 characters pass, where 4097 were refused above.
  Format longest(
      zlog_format_new(("f = \"" + std::string(4096, 'x') + "\"").c_str(), &time_cache_count_));
  EXPECT_TRUE(longest);
}

TEST_F(Formats, ALongRecordIsCutAtTheMaximumWithTheMark) {
  // At most 128 bytes of message buffer and no time caches, so only formats without time
  // conversions may be rendered with this thread.
  zlog_thread_t *t = zlog_thread_new(1, 64, 128, 0);
  ASSERT_NE(t, nullptr);
  Format format = Parse("[%V] %m%n");
  ASSERT_TRUE(format);
  std::string message(500, 'm');
  for (bool hex : {false, true}) {
    std::string text;
    if (hex) {
      zlog_event_set_hex(t->event, "cat", 3, nullptr, 0, nullptr, 0, 1, 40, message.data(),
                         message.size());
      EXPECT_EQ(zlog_format_gen_msg(format.get(), t), 0);
      text.assign(t->msg_buf->start, t->msg_buf->tail);
    } else {
      text = RenderRecord(t, {format.get()}, Record(), "%s", message.c_str())[0];
    }
    // One byte of the 128 is not used for text. The 127 characters are the 7 of "[INFO] ", 116 of
    // the message or dump, and the 4 of the mark, whose newline replaces the one from %n that no
    // longer fits.
    EXPECT_EQ(text.size(), 127u);
    EXPECT_EQ(t->msg_buf->tail, t->msg_buf->end);
    EXPECT_EQ(text.substr(0, 7), "[INFO] ");
    EXPECT_EQ(text.substr(123), "...\n");
    if (hex) {
      EXPECT_TRUE(Has(DiagTake(), "write hex msg, buf is full"));
    }
  }
  zlog_thread_del(t);
}

// Rule paths are cut into specs the same way and rendered into the path
// buffers, width-adjusted pieces through pre_path_buf.
TEST_F(Formats, PathSpecsRenderIntoThePathBuffers) {
  struct SpecDeleter {
    void operator()(zlog_spec_t *s) const { zlog_spec_del(s); }
  };
  std::vector<std::unique_ptr<zlog_spec_t, SpecDeleter>> specs;
  std::string path = "logs/%c/%-6V.%d(%Y).log";
  // zlog_spec_new moves p past the piece it consumed, so the loop ends at the terminating NUL. The
  // pieces are logs/, %c, /, %-6V, a dot, %d(%Y) and .log.
  for (char *p = path.data(); *p;) {
    zlog_spec_t *spec = zlog_spec_new(p, &p, &time_cache_count_);
    ASSERT_NE(spec, nullptr);
    specs.emplace_back(spec);
  }
  ASSERT_EQ(specs.size(), 7u);
  Format none = Parse("");
  // The format has no specs and is there only to fill the event with a record; the result is not
  // needed.
  RenderRecord(thread_, {none.get()}, Record(), "x");
  for (auto [buf, use_archive] : {std::pair{thread_->path_buf, false},
                                  std::pair{thread_->archive_path_buf, true}}) {
    // The specs append to the buffer, so it has to be emptied once before the first, not between
    // them.
    buf->tail = buf->start;
    for (auto &spec : specs) {
      EXPECT_EQ(use_archive ? spec->gen_archive_path(spec.get(), thread_)
                            : spec->gen_path(spec.get(), thread_),
                0);
    }
    EXPECT_EQ(std::string(buf->start, buf->tail), "logs/cat/INFO  .2026.log");
  }

  // Counting the pieces above from 0, index 3 is %-6V and index 5 is %d(%Y).
  zlog_spec_profile(specs[3].get(), ZC_WARN);
  EXPECT_TRUE(Has(DiagTake(), "][%-6V][|0][-6,0,6][]----"));
  zlog_spec_profile(specs[5].get(), ZC_WARN);
  EXPECT_TRUE(Has(DiagTake(), "][%d(%Y)][%Y|"));
}

}  // namespace
