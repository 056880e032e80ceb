/*
 * Checks the growable pointer array: how it enlarges itself, what fills skipped slots, when the
 * delete callback runs, and where sorted insertion puts an item. The list stores pointers to items
 * owned by the tests, so expectations compare addresses or tags. Capacity is `size`, and `len` is
 * one past the highest index used, holes included.
 */
#include "zlog/zc_arraylist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_capture.h"

namespace {

// `key` decides the order; `tag` tells items with equal keys apart.
struct Item {
  int key;
  char tag;
};

// Global because the delete callback receives only the item. It records and frees nothing, since
// the items live on the stack.
std::vector<char> deleted;
void RecordDelete(void *data) { deleted.push_back(static_cast<Item *>(data)->tag); }

// Orders by key; a hole counts as greater than any item.
int ByKey(void *element, void *item) {
  // A positive result means the new item belongs before this element, so the search stops at a
  // hole.
  if (!element) return 1;
  return static_cast<Item *>(element)->key - static_cast<Item *>(item)->key;
}

class ArrayList : public ::testing::Test {
 protected:
  void SetUp() override { deleted.clear(); }
};

TEST_F(ArrayList, AppendingDoublesTheCapacityAndLeavesNewSlotsNull) {
  zc_arraylist_t *list = zc_arraylist_new(nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size, 32);
  EXPECT_EQ(list->len, 0);
  Item item{0, 'x'};
  // The 33rd item is the first that does not fit into 32 slots.
  for (int i = 0; i < 33; i++) ASSERT_EQ(zc_arraylist_add(list, &item), 0);
  EXPECT_EQ(list->size, 64);
  EXPECT_EQ(list->len, 33);
  for (int i = 33; i < 64; i++) EXPECT_EQ(list->array[i], nullptr) << i;
  zc_arraylist_del(list);
}

TEST_F(ArrayList, SettingFarIndexesGrowsToExactlyTheIndexWhenThatIsMore) {
  struct Step {
    int idx;
    int size_after;
  };
  struct Scenario {
    const char *name;
    std::vector<Step> steps;
  };
  // Growth takes the larger of twice the capacity and idx + 1. From 64, index 80 gives 128, but
  // index 254 needs 255; index 255 then doubles that to 510.
  const Scenario scenarios[] = {
      // The level table, filled by level number.
      {"levels", {{40, 64}, {80, 128}, {254, 256}}},
      // Past twice the capacity the list takes exactly one more than idx.
      {"far", {{40, 64}, {254, 255}, {255, 510}}},
  };
  Item item{0, 'x'};
  for (const Scenario &scenario : scenarios) {
    zc_arraylist_t *list = zc_arraylist_new(nullptr);
    ASSERT_NE(list, nullptr);
    int old_len = 0;
    for (const Step &step : scenario.steps) {
      ASSERT_EQ(zc_arraylist_set(list, step.idx, &item), 0) << step.idx;
      EXPECT_EQ(list->size, step.size_after) << scenario.name << " " << step.idx;
      EXPECT_EQ(list->len, step.idx + 1);
      EXPECT_EQ(list->array[step.idx], &item);
      // Slots skipped by the jump must read as null holes.
      for (int i = old_len; i < step.idx; i++) EXPECT_EQ(list->array[i], nullptr) << i;
      old_len = step.idx + 1;
    }
    zc_arraylist_del(list);
  }
}

TEST_F(ArrayList, ReplacingAndDeletingReleaseThroughTheDestructor) {
  Item a{1, 'a'}, b{2, 'b'}, c{3, 'c'};
  zc_arraylist_t *list = zc_arraylist_new(RecordDelete);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(zc_arraylist_add(list, &a), 0);
  // Leaves holes at 1 and 2, which the final delete has to skip.
  ASSERT_EQ(zc_arraylist_set(list, 3, &c), 0);
  ASSERT_EQ(zc_arraylist_set(list, 0, &b), 0);
  // Overwriting slot 0 releases the old item at once.
  EXPECT_EQ(deleted, std::vector<char>{'a'});
  zc_arraylist_del(list);
  // Index order, holes skipped.
  EXPECT_EQ(deleted, (std::vector<char>{'a', 'b', 'c'}));
}

TEST_F(ArrayList, SortedInsertionKeepsEqualItemsInOrderAndFillsHoles) {
  Item one_a{1, 'a'}, two{2, 'b'}, one_c{1, 'c'}, zero{0, 'd'}, five{5, 'e'};
  zc_arraylist_t *list = zc_arraylist_new(nullptr);
  ASSERT_NE(list, nullptr);
  for (Item *item : {&two, &one_a, &one_c}) ASSERT_EQ(zc_arraylist_sortadd(list, ByKey, item), 0);
  std::string order;
  for (int i = 0; i < list->len; i++) order += static_cast<Item *>(list->array[i])->tag;
  // 'c' has the same key as 'a' and arrived later, so it goes behind it but before 'b'.
  EXPECT_EQ(order, "acb");

  // A hole at the insertion point takes the item without moving the rest.
  ASSERT_EQ(zc_arraylist_set(list, 5, &five), 0);
  ASSERT_EQ(list->len, 6);
  // Slot 0 is occupied, so the contents shift right: d, a, c, b, two holes, e.
  ASSERT_EQ(zc_arraylist_sortadd(list, ByKey, &zero), 0);
  EXPECT_EQ(list->array[0], &zero);
  EXPECT_EQ(list->array[1], &one_a);
  EXPECT_EQ(list->len, 7);
  Item four{4, 'f'};
  ASSERT_EQ(zc_arraylist_sortadd(list, ByKey, &four), 0);
  // Key 4 passes the keys 0, 1, 1 and 2 and meets the hole at index 4, so the length stays 7.
  EXPECT_EQ(list->array[4], &four);
  EXPECT_EQ(list->len, 7);
  zc_arraylist_del(list);
}

TEST_F(ArrayList, SortedInsertionIntoAFullListGrowsIt) {
  zc_arraylist_t *list = zc_arraylist_new(nullptr);
  ASSERT_NE(list, nullptr);
  std::vector<Item> items(33);
  for (int i = 0; i < 32; i++) {
    items[i] = {i + 1, 'x'};
    ASSERT_EQ(zc_arraylist_add(list, &items[i]), 0);
  }
  items[32] = {0, 'y'};
  // Key 0 goes in front of keys 1 to 32, so the list must grow before it can shift them.
  ASSERT_EQ(zc_arraylist_sortadd(list, ByKey, &items[32]), 0);
  EXPECT_EQ(list->size, 64);
  EXPECT_EQ(list->len, 33);
  EXPECT_EQ(list->array[0], &items[32]);
  // The former last item moved from slot 31 to 32, so nothing was lost in the shift.
  EXPECT_EQ(list->array[32], &items[31]);
  zc_arraylist_del(list);
}

TEST_F(ArrayList, NegativeIndexIsRefused) {
  zc_arraylist_t *list = zc_arraylist_new(nullptr);
  ASSERT_NE(list, nullptr);
  Item item{0, 'x'};
  vorn::test::DiagTake();
  EXPECT_EQ(zc_arraylist_set(list, -1, &item), -1);
  EXPECT_NE(vorn::test::DiagTake().find("idx[-1] out of range"), std::string::npos);
  // A refused index leaves the list unchanged.
  EXPECT_EQ(list->len, 0);
  zc_arraylist_del(list);
}

}  // namespace
