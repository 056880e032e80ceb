#include "level_bitmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(LevelBitmap, LevelNIsBitSevenMinusNModEightOfByteNDivEight) {
  unsigned char bitmap[ZLOG_LEVEL_BITMAP_SIZE] = {};
  zlog_level_bitmap_set(bitmap, 40);
  EXPECT_EQ(bitmap[5], 0x80);
  zlog_level_bitmap_set(bitmap, 0);
  zlog_level_bitmap_set(bitmap, 255);
  zlog_level_bitmap_set(bitmap, 100);
  EXPECT_EQ(bitmap[0], 0x80);
  EXPECT_EQ(bitmap[31], 0x01);
  EXPECT_EQ(bitmap[12], 0x08);
  for (int level = 0; level < 256; level++) {
    bool expected = level == 0 || level == 40 || level == 100 || level == 255;
    EXPECT_EQ(zlog_level_bitmap_test(bitmap, level), expected) << level;
  }
}

TEST(LevelBitmap, LevelsOutsideTheRangeAreInNoSet) {
  unsigned char bitmap[ZLOG_LEVEL_BITMAP_SIZE + 2] = {};
  unsigned char *set = bitmap + 1;  // guard bytes on both sides
  for (int level : {-1, 256, -100000, 100000}) zlog_level_bitmap_set(set, level);
  for (unsigned char byte : bitmap) EXPECT_EQ(byte, 0);
  for (int i = 0; i < ZLOG_LEVEL_BITMAP_SIZE + 2; i++) bitmap[i] = 0xff;
  for (int level : {-1, 256, -100000, 100000}) EXPECT_EQ(zlog_level_bitmap_test(set, level), 0);
}

TEST(LevelBitmap, UnionCopyAndClear) {
  unsigned char a[ZLOG_LEVEL_BITMAP_SIZE] = {}, b[ZLOG_LEVEL_BITMAP_SIZE] = {};
  zlog_level_bitmap_set(a, 20);
  zlog_level_bitmap_set(b, 100);
  zlog_level_bitmap_or(a, b);
  EXPECT_TRUE(zlog_level_bitmap_test(a, 20));
  EXPECT_TRUE(zlog_level_bitmap_test(a, 100));
  zlog_level_bitmap_copy(b, a);
  EXPECT_TRUE(zlog_level_bitmap_test(b, 20));
  zlog_level_bitmap_clear(a);
  for (int level = 0; level < 256; level++) EXPECT_FALSE(zlog_level_bitmap_test(a, level));
}

// Runs under ThreadSanitizer in the tsan preset: readers test levels while
// a writer keeps replacing the set, as a reload does under logging threads.
// A sequence count around each replacement (a seqlock) tells the readers
// which set a read that no replacement overlapped must have seen.
TEST(LevelBitmap, ConcurrentTestsDuringRewritesSeeTheSetInForce) {
  unsigned char odd_levels[ZLOG_LEVEL_BITMAP_SIZE] = {}, even_levels[ZLOG_LEVEL_BITMAP_SIZE] = {};
  for (int level = 0; level < 256; level++) {
    zlog_level_bitmap_set(level % 2 ? odd_levels : even_levels, level);
  }
  unsigned char live[ZLOG_LEVEL_BITMAP_SIZE] = {};
  zlog_level_bitmap_copy(live, even_levels);
  std::atomic<unsigned> seq{0};
  std::atomic<bool> stop{false};
  std::atomic<long> checked{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; r++) {
    readers.emplace_back([&, r] {
      for (int level = r; !stop.load(std::memory_order_relaxed); level = (level + 7) % 256) {
        unsigned before = seq.load(std::memory_order_acquire);
        if (before % 2) continue;
        int seen = zlog_level_bitmap_test(live, level);
        // A read-modify-write keeps the test above from moving past it.
        if (seq.fetch_add(0, std::memory_order_acq_rel) != before) continue;
        int odd_set_in_force = (before / 2) % 2;
        checked++;
        if (seen != (level % 2 == odd_set_in_force)) wrong++;
      }
    });
  }
  // Replace until the readers have checked enough reads (bounded, should a
  // reader never get a quiet moment).
  for (unsigned i = 1; i <= 20000 || (checked.load() < 20000 && i < 2000000); i++) {
    seq.exchange(2 * i - 1, std::memory_order_acq_rel);
    if (i % 3 == 0) {
      zlog_level_bitmap_clear(live);
      zlog_level_bitmap_or(live, i % 2 ? odd_levels : even_levels);
    } else {
      zlog_level_bitmap_copy(live, i % 2 ? odd_levels : even_levels);
    }
    seq.store(2 * i, std::memory_order_release);
    std::this_thread::yield();
  }
  stop = true;
  for (std::thread &t : readers) t.join();
  EXPECT_GT(checked.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
