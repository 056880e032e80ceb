/*
 * Checks the chained hash table through its C interface and through the fields it exposes, such as
 * entry_count and bucket_count. The table keeps plain pointers, so the fixture owns the texts and
 * has to outlive the entries built on them. Release callbacks append to two global lists, which
 * shows what was released and in which order; SetUp empties these lists because they outlast a
 * single test. Where a message is expected, the captured diagnostics are taken once beforehand, so
 * that older text cannot match.
 */
#include "zlog/zc_hashtable.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "diag_capture.h"

namespace {

std::vector<std::string> released_values;
std::vector<std::string> released_keys;
void ReleaseValue(void *v) { released_values.push_back(static_cast<const char *>(v)); }
void ReleaseKey(void *k) { released_keys.push_back(static_cast<const char *>(k)); }
// With the same hash for all keys, 7 % 20 sends them to one bucket, and a test knows the exact
// chain.
unsigned int OneBucket(const void *) { return 7; }

class HashTable : public ::testing::Test {
 protected:
  void SetUp() override {
    released_values.clear();
    released_keys.clear();
  }
  // Keys and values stay in place as long as the fixture.
  char *Text(const std::string &s) { return texts_.emplace_back(s).data(); }
  // A deque, because emplace_back leaves earlier elements where they are. A vector would move its
  // strings when it grows, and short texts stored inside the string object would change address
  // under the table.
  std::deque<std::string> texts_;

  void SetUpKeys(int n) {
    for (int i = 0; i < n; i++) keys_.push_back(Text("key" + std::to_string(i)));
  }
  std::vector<char *> keys_;
};

TEST_F(HashTable, GrowsOnlyWhenANewKeyFindsItAboveTheLoadFactor) {
  SetUpKeys(60);
  zc_hashtable_t *t =
      zc_hashtable_new(20, zc_hashtable_str_hash, zc_hashtable_str_equal, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  struct Step {
    int entries_after;
    size_t buckets_after;
  };
  // 26 entries do not exceed 20 x 1.3; the 28th put sees 27 and doubles.
  const Step steps[] = {{26, 20}, {27, 20}, {28, 40}, {53, 40}, {54, 80}};
  // Carries over between the steps, so a step adds just the difference. With 40 buckets the limit
  // is 52: the 53rd put sees 52 entries and leaves the table alone, the 54th sees 53 and doubles
  // it to 80.
  int n = 0;
  for (const Step &step : steps) {
    for (; n < step.entries_after; n++) ASSERT_EQ(zc_hashtable_put(t, keys_[n], keys_[n]), 0);
    EXPECT_EQ(t->entry_count, static_cast<size_t>(n));
    EXPECT_EQ(t->bucket_count, step.buckets_after) << n;
    // An existing key never grows the table.
    ASSERT_EQ(zc_hashtable_put(t, keys_[0], keys_[0]), 0);
    // The step with 27 entries matters most here: the load is already above 26, so a table that
    // tested its limit before looking up the key would double now.
    EXPECT_EQ(t->bucket_count, step.buckets_after);
    EXPECT_EQ(t->entry_count, static_cast<size_t>(n));
  }
  for (int i = 0; i < n; i++) EXPECT_EQ(zc_hashtable_get(t, keys_[i]), keys_[i]) << i;
  std::string missing = "key999";
  EXPECT_EQ(zc_hashtable_get(t, missing.c_str()), nullptr);
  zc_hashtable_del(t);
}

TEST_F(HashTable, PuttingAnExistingKeyReleasesTheOldPair) {
  zc_hashtable_t *t = zc_hashtable_new(20, zc_hashtable_str_hash, zc_hashtable_str_equal,
                                       ReleaseKey, ReleaseValue);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(zc_hashtable_put(t, Text("k"), Text("old")), 0);
  // Equal text at another address, so the pointer check below can tell that the entry took over
  // the new key.
  char *new_key = Text("k");
  ASSERT_EQ(zc_hashtable_put(t, new_key, Text("new")), 0);
  EXPECT_EQ(t->entry_count, 1u);
  EXPECT_EQ(released_values, std::vector<std::string>{"old"});
  EXPECT_EQ(released_keys, std::vector<std::string>{"k"});
  zc_hashtable_entry_t *e = zc_hashtable_get_entry(t, "k");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key, new_key);
  EXPECT_STREQ(static_cast<char *>(e->value), "new");
  zc_hashtable_del(t);
  EXPECT_EQ(released_values, (std::vector<std::string>{"old", "new"}));
}

TEST_F(HashTable, RemovingUnlinksHeadMiddleAndTailOfAChain) {
  zc_hashtable_t *t =
      zc_hashtable_new(20, OneBucket, zc_hashtable_str_equal, nullptr, ReleaseValue);
  ASSERT_NE(t, nullptr);
  for (const char *k : {"a", "b", "c", "d"}) ASSERT_EQ(zc_hashtable_put(t, Text(k), Text(k)), 0);
  // The chain is d c b a; remove a middle entry, the head, then the tail.
  for (const char *k : {"c", "d", "a"}) {
    zc_hashtable_remove(t, k);
    EXPECT_EQ(zc_hashtable_get(t, k), nullptr) << k;
  }
  EXPECT_EQ(released_values, (std::vector<std::string>{"c", "d", "a"}));
  EXPECT_EQ(t->entry_count, 1u);
  EXPECT_STREQ(static_cast<char *>(zc_hashtable_get(t, "b")), "b");
  // Of the chain d c b a just b is left. It once had c before it and a behind it, so a link not
  // repaired by a removal would show in the two checks below.
  zc_hashtable_entry_t *only = zc_hashtable_begin(t);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->prev, nullptr);
  EXPECT_EQ(only->next, nullptr);

  vorn::test::DiagTake();
  zc_hashtable_remove(t, "zz");
  EXPECT_NE(vorn::test::DiagTake().find("not found in hashtable"), std::string::npos);
  EXPECT_EQ(t->entry_count, 1u);
  zc_hashtable_del(t);
}

TEST_F(HashTable, IterationVisitsEveryEntryOnceInBucketOrder) {
  // 100 keys take the table from 20 over 40 to 80 buckets, so the walk also covers entries that
  // were moved by growth.
  SetUpKeys(100);
  zc_hashtable_t *t =
      zc_hashtable_new(20, zc_hashtable_str_hash, zc_hashtable_str_equal, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(zc_hashtable_begin(t), nullptr);
  for (char *k : keys_) ASSERT_EQ(zc_hashtable_put(t, k, k), 0);
  std::set<std::string> seen;
  size_t last_bucket = 0;
  for (zc_hashtable_entry_t *e = zc_hashtable_begin(t); e; e = zc_hashtable_next(t, e)) {
    size_t bucket = e->hash_value % t->bucket_count;
    // Equal is allowed, since the entries of one chain share a bucket.
    EXPECT_GE(bucket, last_bucket);
    last_bucket = bucket;
    // A key met twice makes insert report false; the size check after the loop finds keys left
    // out.
    EXPECT_TRUE(seen.insert(static_cast<char *>(e->key)).second);
  }
  EXPECT_EQ(seen.size(), keys_.size());
  zc_hashtable_del(t);
}

TEST_F(HashTable, CleaningEmptiesAndKeepsTheBuckets) {
  zc_hashtable_t *t = zc_hashtable_new(20, zc_hashtable_str_hash, zc_hashtable_str_equal,
                                       nullptr, ReleaseValue);
  ASSERT_NE(t, nullptr);
  SetUpKeys(30);
  for (char *k : keys_) ASSERT_EQ(zc_hashtable_put(t, k, k), 0);
  // The 28th put has doubled the table, so this is 40 and not the 20 it was created with.
  size_t buckets = t->bucket_count;
  zc_hashtable_clean(t);
  EXPECT_EQ(t->entry_count, 0u);
  EXPECT_EQ(t->bucket_count, buckets);
  EXPECT_EQ(released_values.size(), keys_.size());
  EXPECT_EQ(zc_hashtable_begin(t), nullptr);
  ASSERT_EQ(zc_hashtable_put(t, keys_[0], keys_[0]), 0);
  EXPECT_EQ(zc_hashtable_get(t, keys_[0]), keys_[0]);
  zc_hashtable_del(t);
}

TEST(HashTableStrings, Djb2TakesBytesAsUnsigned) {
  EXPECT_EQ(zc_hashtable_str_hash(""), 5381u);
  EXPECT_EQ(zc_hashtable_str_hash("hello"), 261238937u);
  // 5381 x 33 + 255 = 177828. A byte taken as signed would count as -1 and give 177572.
  EXPECT_EQ(zc_hashtable_str_hash("\xff"), 177828u);
  EXPECT_EQ(zc_hashtable_str_equal("ab", "ab"), 1);
  EXPECT_EQ(zc_hashtable_str_equal("ab", "abc"), 0);
}

TEST(HashTableStrings, DeletingNothingIsReported) {
  vorn::test::DiagTake();
  zc_hashtable_del(nullptr);
  EXPECT_NE(vorn::test::DiagTake().find("is NULL, just do nothing"), std::string::npos);
}

}  // namespace
