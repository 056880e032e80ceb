/*
 * Checks the event object that carries the data of one log call: what zlog_event_new fills in,
 * what the two set functions overwrite, and how zlog_event_profile prints it. Tests own their
 * events through a smart pointer and read the printed text back with DiagTake.
 */
#include "zlog/event.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "diag_capture.h"
#include "zlog/zc_profile.h"

namespace {

struct EventDeleter {
  void operator()(zlog_event_t *e) const { zlog_event_del(e); }
};
using Event = std::unique_ptr<zlog_event_t, EventDeleter>;

// The argument list ends before this returns, so tests may inspect the event's fields afterwards
// but must not render its message.
void SetFmt(zlog_event_t *e, const char *format, ...) {
  va_list args;
  va_start(args, format);
  zlog_event_set_fmt(e, "cat", 3, "a/b.c", 5, "fn", 2, 7, 40, format, args);
  va_end(args);
}

TEST(LogEvent, AllocatesOneTimeCachePerTimeConversion) {
  Event none(zlog_event_new(0));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->time_caches, nullptr);
  EXPECT_EQ(none->time_cache_count, 0);
  Event two(zlog_event_new(2));
  ASSERT_TRUE(two);
  ASSERT_NE(two->time_caches, nullptr);
  EXPECT_EQ(two->time_cache_count, 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(two->time_caches[i].sec, 0);
    EXPECT_EQ(two->time_caches[i].len, 0u);
    EXPECT_EQ(two->time_caches[i].str[0], '\0');
  }
}

TEST(LogEvent, KeepsTheHostAndTheCreatingThreadsIds) {
  Event e(zlog_event_new(0));
  ASSERT_TRUE(e);
  // One byte more than gethostname may fill, and zeroed, so even a truncated name stays
  // terminated.
  char host[257] = {};
  ASSERT_EQ(gethostname(host, 256), 0);
  EXPECT_STREQ(e->host_name, host);
  EXPECT_EQ(e->host_name_len, strlen(host));

  unsigned long tid = static_cast<unsigned long>(pthread_self());
  char hex[32];
  // Only the low 32 bits are printed: an id of 0x7f0012345678 becomes 0x12345678.
  std::snprintf(hex, sizeof(hex), "0x%lx", tid & 0xffffffffUL);
  EXPECT_EQ(std::string(e->tid_str, e->tid_str_len), std::to_string(tid));
  EXPECT_EQ(std::string(e->tid_hex_str, e->tid_hex_str_len), hex);
  EXPECT_EQ(e->pid, 0);
  EXPECT_EQ(e->last_pid, 0);
  EXPECT_EQ(e->pid_str_len, 0u);
}

TEST(LogEvent, FillingARecordClearsTheStampAndThePid) {
  Event e(zlog_event_new(1));
  ASSERT_TRUE(e);
  // Planted values, so the zeros expected below can only come from the fill.
  e->stamp.tv_sec = 1700000000;
  e->pid = 4242;
  SetFmt(e.get(), "%d", 5);
  EXPECT_EQ(e->stamp.tv_sec, 0);
  EXPECT_EQ(e->pid, 0);
  EXPECT_EQ(e->kind, ZLOG_FMT);
  EXPECT_STREQ(e->format, "%d");
  EXPECT_EQ(std::string(e->category_name, e->category_name_len), "cat");
  EXPECT_EQ(std::string(e->file, e->file_len), "a/b.c");
  EXPECT_EQ(std::string(e->func, e->func_len), "fn");
  EXPECT_EQ(e->line, 7);
  EXPECT_EQ(e->level, 40);

  static const unsigned char bytes[] = {1, 2, 3};
  e->stamp.tv_sec = 1700000000;
  e->pid = 4242;
  zlog_event_set_hex(e.get(), "c2", 2, nullptr, 0, nullptr, 0, -1, 100, bytes, 3);
  EXPECT_EQ(e->kind, ZLOG_HEX);
  // Compares addresses: the event refers to the caller's bytes, which must therefore outlive any
  // rendering.
  EXPECT_EQ(e->data, bytes);
  EXPECT_EQ(e->data_len, 3u);
  EXPECT_EQ(e->file, nullptr);
  EXPECT_EQ(e->stamp.tv_sec, 0);
  EXPECT_EQ(e->pid, 0);
}

TEST(LogEvent, ProfileOfAnEmptyEventNamesTheMissingTexts) {
  Event e(zlog_event_new(0));
  ASSERT_TRUE(e);
  vorn::test::DiagTake();
  zlog_event_profile(e.get(), ZC_WARN);
  std::string diag = vorn::test::DiagTake();
  // Unset texts print as (null) with length 0; what precedes them in the line is not compared.
  EXPECT_NE(diag.find("][(null)," + std::string(e->host_name) + "][(null)(0),(null)(0),0,0]"),
            std::string::npos)
      << diag;
}

}  // namespace
