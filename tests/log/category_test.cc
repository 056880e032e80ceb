/*
 * Checks how a category picks its rules, which levels it therefore lets through, and how it passes
 * an event to those rules. The Rules fixture parses rule lines and owns everything made from them,
 * while the tests build categories on top and inspect `fit_rules` and the level bitmap. Rule
 * changes run in two steps, an update followed by either a commit or a rollback, for one category
 * or for a whole table. The output test adds a thread, whose event carries the message, and record
 * functions that log their calls in a global list.
 */
#include "category.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "temp_dir.h"
#include "thread.h"
#include "zlog/category_table.h"
#include "zlog/format.h"
#include "zlog/level_list.h"
#include "zlog/record.h"
#include "zlog/record_table.h"
#include "zlog/rule.h"

namespace {

using vorn::test::DiagTake;

using vorn::test::Has;

// Asks about all 256 levels one by one, so the result is the ascending list of levels the category
// would not skip.
std::vector<int> Levels(const zlog_category_t *category) {
  std::vector<int> levels;
  for (int level = 0; level < 256; level++) {
    if (!zlog_category_needless_level(category, level)) levels.push_back(level);
  }
  return levels;
}

// Rules parsed from lines, as a configuration holds them.
class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    levels_ = zlog_level_list_new();
    // Formats and rules receive the address of `time_caches_`, so the counter has to outlive the
    // parsing and is shared by everything the fixture parses.
    format_ = zlog_format_new("default = \"%m%n\"", &time_caches_);
    formats_ = zc_arraylist_new(nullptr);
    // This list alone has a delete function, which makes it the owner of the rules.
    rules_ = zc_arraylist_new(reinterpret_cast<zc_arraylist_del_fn>(zlog_rule_del));
    ASSERT_NE(format_, nullptr);
    DiagTake();
  }
  void TearDown() override {
    // Users go before what they use: categories and the borrowing lists first, then the rules,
    // then the formats and levels the rules were parsed with.
    for (zlog_category_t *category : made_) zlog_category_del(category);
    for (zc_arraylist_t *list : lists_) zc_arraylist_del(list);
    zc_arraylist_del(rules_);
    zc_arraylist_del(formats_);
    zlog_format_del(format_);
    zlog_level_list_del(levels_);
  }
  zc_arraylist_t *Parse(std::initializer_list<const char *> lines) {
    zc_arraylist_t *rules = zc_arraylist_new(nullptr);
    for (const char *line : lines) {
      zlog_rule_t *rule = zlog_rule_new(line, levels_, format_, formats_, 0600, 0, &time_caches_);
      EXPECT_NE(rule, nullptr) << line;
      // A rule goes into two lists: `rules_` frees it at the end, while the returned list merely
      // groups the rules for one category.
      zc_arraylist_add(rules_, rule);
      zc_arraylist_add(rules, rule);
    }
    lists_.push_back(rules);
    return rules;
  }
  zlog_category_t *Make(const char *name, zc_arraylist_t *rules) {
    zlog_category_t *category = zlog_category_new(name, rules);
    // A refused category stays out of `made_`, so tests can provoke a failure and TearDown has
    // nothing to delete for it.
    if (category) made_.push_back(category);
    return category;
  }

  zc_arraylist_t *levels_ = nullptr;
  zlog_format_t *format_ = nullptr;
  zc_arraylist_t *formats_ = nullptr;
  zc_arraylist_t *rules_ = nullptr;
  int time_caches_ = 0;
  std::vector<zlog_category_t *> made_;
  std::vector<zc_arraylist_t *> lists_;  // hold the rules without owning them
};

TEST_F(Rules, ACategoryTakesTheUnionOfItsRulesLevels) {
  zc_arraylist_t *all = Parse({"*.* >stdout"});
  zlog_category_t *any = Make("any", all);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->fit_rules->len, 1);
  EXPECT_EQ(Levels(any).size(), 256u);

  // "=INFO" admits just that level, so the two app rules together give 40 and 100. The rule for
  // "other" does not match and is left out of `fit_rules`.
  zc_arraylist_t *two = Parse({"app.=INFO >stdout", "app.=ERROR >stderr", "other.* >stdout"});
  zlog_category_t *app = Make("app", two);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->fit_rules->len, 2);
  EXPECT_EQ(Levels(app), (std::vector<int>{40, 100}));
  // INFO 40 is the most significant bit of byte 5.
  EXPECT_EQ(app->level_bitmap[5], 0x80);
}

// The rule named "!" serves a category that nothing else matches. Category a has a rule of its
// own, so it does not get the bin as well. Without any bin the category is still created, but with
// no rules and no levels.
TEST_F(Rules, ACategoryNoRuleServesFallsBackToTheWastebin) {
  zc_arraylist_t *with_bin = Parse({"a.INFO >stdout", "b.DEBUG >stdout", "!.* >stderr"});
  zlog_category_t *c = Make("c", with_bin);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->fit_rules->len, 1);
  EXPECT_EQ(static_cast<zlog_rule_t *>(c->fit_rules->array[0])->category, std::string("!"));
  EXPECT_TRUE(Has(DiagTake(), "category[c], no match rules, use wastebin_rule"));
  zlog_category_t *a = Make("a", with_bin);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->fit_rules->len, 1);
  // Without "=", INFO is the lowest level admitted, so the list starts at 40.
  EXPECT_EQ(Levels(a).front(), 40);

  zlog_category_t *lonely = Make("c", Parse({"a.INFO >stdout"}));
  ASSERT_NE(lonely, nullptr);
  EXPECT_EQ(lonely->fit_rules->len, 0);
  EXPECT_TRUE(Levels(lonely).empty());
  EXPECT_TRUE(Has(DiagTake(), "category[c], no match rules & no wastebin_rule"));
}

TEST_F(Rules, NamesAreLimitedTo1024Characters) {
  zc_arraylist_t *all = Parse({"*.* >stdout"});
  EXPECT_NE(Make(std::string(1024, 'n').c_str(), all), nullptr);
  EXPECT_EQ(Make(std::string(1025, 'n').c_str(), all), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "] too long"));
}

TEST_F(Rules, AnUpdateIsKeptByCommitOrUndoneByRollback) {
  zc_arraylist_t *before = Parse({"app.=INFO >stdout"});
  zc_arraylist_t *after = Parse({"app.=ERROR >stdout", "*.=DEBUG >stdout"});
  zlog_category_t *app = Make("app", before);
  ASSERT_NE(app, nullptr);

  // With no update pending, commit and rollback merely report it and leave the current rules in
  // place.
  zlog_category_commit_rules(app);
  EXPECT_TRUE(Has(DiagTake(), "a_category->fit_rules_backup is NULL, never update before"));
  zlog_category_rollback_rules(app);
  EXPECT_TRUE(Has(DiagTake(), "a_category->fit_rules_backup in NULL, never update before"));
  EXPECT_EQ(Levels(app), std::vector<int>{40});

  // Kept to compare identity: a rollback must bring back the very same list, not an equal one
  // built anew.
  zc_arraylist_t *old_list = app->fit_rules;
  ASSERT_EQ(zlog_category_update_rules(app, after), 0);
  EXPECT_EQ(Levels(app), (std::vector<int>{20, 100}));
  EXPECT_EQ(app->fit_rules_backup, old_list);
  zlog_category_rollback_rules(app);
  EXPECT_EQ(app->fit_rules, old_list);
  EXPECT_EQ(app->fit_rules_backup, nullptr);
  EXPECT_EQ(Levels(app), std::vector<int>{40});

  // A second update shows that the rollback left the backup slot free for use. This time the
  // commit gives up the old list, so `old_list` must not be used after it.
  ASSERT_EQ(zlog_category_update_rules(app, after), 0);
  zlog_category_commit_rules(app);
  EXPECT_EQ(app->fit_rules_backup, nullptr);
  EXPECT_EQ(app->fit_rules->len, 2);
  EXPECT_EQ(Levels(app), (std::vector<int>{20, 100}));
}

TEST_F(Rules, TheTableKeepsOneCategoryPerName) {
  zc_arraylist_t *all = Parse({"*.* >stdout"});
  zc_hashtable_t *table = zlog_category_table_new();
  ASSERT_NE(table, nullptr);
  // The table owns its categories, so this one bypasses Make; otherwise TearDown would delete it a
  // second time. The table is also deleted inside the test, before the fixture frees the rules.
  zlog_category_t *first = zlog_category_table_fetch_category(table, "app", all);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(zlog_category_table_fetch_category(table, "app", all), first);
  EXPECT_EQ(table->entry_count, 1u);

  zc_arraylist_t *none = Parse({"other.* >stdout"});
  // Updating works on the categories in place, so `first` stays valid while its levels go from 256
  // to none and back.
  ASSERT_EQ(zlog_category_table_update_rules(table, none), 0);
  EXPECT_TRUE(Levels(first).empty());
  zlog_category_table_rollback_rules(table);
  EXPECT_EQ(Levels(first).size(), 256u);

  zlog_category_table_profile(table, 1);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "-category_table[")) << diag;
  EXPECT_TRUE(Has(diag, "][app][")) << diag;
  zlog_category_table_del(table);
  EXPECT_TRUE(Has(DiagTake(), "zlog_category_del["));

  zlog_category_table_profile(nullptr, 1);
  EXPECT_TRUE(Has(DiagTake(), "categories is null or 0"));
}

// Record functions are plain function pointers without a context argument, so their calls have to
// be noted in a global.
std::vector<std::string> g_calls;
int Fails(zlog_msg_t *) {
  g_calls.push_back("fails");
  return 1;
}
int Works(zlog_msg_t *msg) {
  // Takes exactly `len` bytes, so the comparison also covers the length handed to the function.
  g_calls.push_back("works:" + std::string(msg->buf, msg->len));
  return 0;
}

// The event's arguments are valid only while the list they came from is.
int Output(zlog_category_t *category, zlog_thread_t *thread, const char *format, ...) {
  va_list args;
  va_start(args, format);
  zlog_event_set_fmt(thread->event, category->name, category->name_len, "f.c", 3, "fn", 2, 1, 40,
                     format, args);
  int rc = zlog_category_output(category, thread);
  va_end(args);
  return rc;
}

TEST_F(Rules, OutputAsksEveryRuleAndAnswersWithTheLast) {
  zc_arraylist_t *three = Parse({"*.* $fails", "*.* $fails", "*.* $works"});
  zc_hashtable_t *records = zlog_record_table_new();
  zlog_record_t *fails = zlog_record_new("fails", Fails);
  zlog_record_t *works = zlog_record_new("works", Works);
  zc_hashtable_put(records, fails->name, fails);
  zc_hashtable_put(records, works->name, works);
  for (int i = 0; i < three->len; i++) {
    // Parsing stores just the name after "$"; the function must be bound from the table before the
    // rule can output.
    zlog_rule_set_record(static_cast<zlog_rule_t *>(three->array[i]), records);
  }
  zlog_category_t *app = Make("app", three);
  ASSERT_NE(app, nullptr);
  zlog_thread_t *thread = zlog_thread_new(1, 1024, 4096, time_caches_);
  ASSERT_NE(thread, nullptr);

  // The list is global and may still hold calls from an earlier run in the same process.
  g_calls.clear();
  EXPECT_EQ(Output(app, thread, "n=%d", 7), 0);
  // Both failures leave the later rules running, and the final success gives 0. The newline comes
  // from the "%m%n" default format, which these rules use because they name none.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fails", "fails", "works:n=7\n"}));

  zlog_category_t *reversed = Make("rev", Parse({"*.* $works", "*.* $fails"}));
  for (int i = 0; i < reversed->fit_rules->len; i++) {
    zlog_rule_set_record(static_cast<zlog_rule_t *>(reversed->fit_rules->array[i]), records);
  }
  // The last rule now fails, and its 1 comes back as -1 although the first rule succeeded.
  EXPECT_EQ(Output(reversed, thread, "x"), -1);

  zlog_thread_del(thread);
  zlog_record_table_del(records);
}

}  // namespace
