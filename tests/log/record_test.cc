/*
 * Tests user output functions registered by name: how a record is made from a name and a function,
 * and how the table that holds records replaces and deletes them. Ownership is followed through
 * the addresses that the library prints when it deletes a record.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diag_capture.h"
#include "temp_dir.h"
#include "zlog/record.h"
#include "zlog/record_table.h"
#include "zlog/zc_profile.h"

namespace {

using vorn::test::DiagTake;

using vorn::test::Has;

// The different return values tell which function a record holds.
int FirstOutput(zlog_msg_t *) { return 1; }
int SecondOutput(zlog_msg_t *) { return 2; }

std::string Address(const void *p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

TEST(UserOutputs, NamesUpTo1024CharactersAreAccepted) {
  std::string name1024(1024, 'r'), name1025(1025, 'r');
  zlog_record_t *record = zlog_record_new(name1024.c_str(), FirstOutput);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name, name1024);
  EXPECT_EQ(record->output, FirstOutput);
  zlog_record_del(record);

  DiagTake();
  EXPECT_EQ(zlog_record_new(name1025.c_str(), FirstOutput), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "] is too long"));
  EXPECT_EQ(zlog_record_new(nullptr, FirstOutput), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "name is null or 0"));
  EXPECT_EQ(zlog_record_new("x", nullptr), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "output is null or 0"));
}

TEST(UserOutputs, RegisteringANameAgainReplacesItsRecord) {
  zc_hashtable_t *records = zlog_record_table_new();
  ASSERT_NE(records, nullptr);
  zlog_record_t *first = zlog_record_new("myout", FirstOutput);
  zlog_record_t *second = zlog_record_new("myout", SecondOutput);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(zc_hashtable_put(records, first->name, first), 0);
  // Taken before the second put, which deletes the first record and leaves its pointer dangling.
  std::string first_address = Address(first);
  DiagTake();
  // Equal names share one key, so the table deletes the old record itself and the test must not
  // delete it again.
  ASSERT_EQ(zc_hashtable_put(records, second->name, second), 0);
  EXPECT_TRUE(Has(DiagTake(), "zlog_record_del[" + first_address + "]"));
  EXPECT_EQ(records->entry_count, 1u);
  auto *found = static_cast<zlog_record_t *>(zc_hashtable_get(records, "myout"));
  ASSERT_EQ(found, second);
  zlog_msg_t msg{};
  EXPECT_EQ(found->output(&msg), 2);

  zlog_record_table_profile(records, ZC_WARN);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "-record_table[" + Address(records) + "]-"));
  EXPECT_TRUE(Has(diag, "--record:[" + Address(second) + "][myout:"));
  // Deletes the remaining record along with the table, so second needs no zlog_record_del here.
  zlog_record_table_del(records);
  diag = DiagTake();
  EXPECT_TRUE(Has(diag, "zlog_record_del[" + Address(second) + "]"));
  EXPECT_TRUE(Has(diag, "zlog_record_table_del["));
}

}  // namespace
