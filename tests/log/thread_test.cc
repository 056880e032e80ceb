/*
 * Checks the per-thread logging objects: their buffers, event and key-value context, the
 * thread-specific key that finds them, and the count of live objects. Most cases reach an object
 * through Fetch, which creates it, returns it unchanged, or rebuilds it when the configuration
 * generation has moved on. Release is then driven from three sides: the end of a thread, the
 * teardown call and the exit handler. The key and the count are shared by the whole process, so
 * the ThreadObjects fixture clears them after a case. Diagnostic text is taken with DiagTake and
 * searched for the expected message.
 */
#include "thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diag_capture.h"
#include "env_conf.h"
#include "temp_dir.h"
#include "zlog/zc_profile.h"
#include "zlog_env.h"

namespace {

using vorn::test::DiagTake;
using vorn::test::ScopedConf;

using vorn::test::Has;

// A one-shot rendezvous for `n` threads.
class Latch {
 public:
  // `n` must equal the number of ArriveAndWait calls; with fewer arrivals the waiting threads
  // would block forever.
  explicit Latch(int n) : left_(n) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The last arrival finds the predicate already true and passes without sleeping, so it must
    // wake the others here.
    if (--left_ == 0) cv_.notify_all();
    cv_.wait(lock, [&] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int left_;
};

// The fetch step runs under the library lock taken for reading.
zlog_thread_t *Fetch() {
  pthread_rwlock_rdlock(&zlog_env_lock);
  zlog_thread_t *t = zlog_fetch_thread();
  pthread_rwlock_unlock(&zlog_env_lock);
  return t;
}

// Looks only; unlike Fetch it creates neither key nor object, so a check does not disturb the
// state it checks.
int KeyExists() {
  int exist = 0;
  zlog_thread_lookup(&exist);
  return exist;
}

class ThreadObjects : public ::testing::Test {
 protected:
  // Drops diagnostics left by earlier work, so that a match in the test comes from the test
  // itself.
  void SetUp() override { DiagTake(); }
  // Leaves no object and no key behind for the next case.
  void TearDown() override {
    zlog_clean_rest_thread();
    EXPECT_EQ(KeyExists(), 0);
  }
  // Minimum and maximum message buffer size, then the number of time caches in the event.
  ScopedConf conf_{1024, 2097152, 2};
};

TEST_F(ThreadObjects, HoldTheirBuffersEventAndContext) {
  zlog_thread_t *t = zlog_thread_new(3, 1024, 2097152, 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->init_version, 3);
  ASSERT_NE(t->mdc, nullptr);
  ASSERT_NE(t->event, nullptr);
  EXPECT_EQ(t->event->time_cache_count, 2);
  // The path buffers ignore the sizes passed in: they are fixed at 1025 bytes and carry no
  // truncation mark, while the message buffers below take 1024 and 2097152 and mark a cut with
  // dots and a newline.
  for (zlog_buf_t *b : {t->pre_path_buf, t->path_buf, t->archive_path_buf}) {
    EXPECT_EQ(b->size_min, 1025u);
    EXPECT_EQ(b->size_max, 1025u);
    EXPECT_EQ(b->truncate_str_len, 0u);
  }
  for (zlog_buf_t *b : {t->pre_msg_buf, t->msg_buf}) {
    EXPECT_EQ(b->size_min, 1024u);
    EXPECT_EQ(b->size_max, 2097152u);
    EXPECT_STREQ(b->truncate_str, "...\n");
  }
  zlog_thread_profile(t, ZC_WARN);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "--thread["));
  EXPECT_TRUE(Has(diag, "---mdc["));
  EXPECT_TRUE(Has(diag, "---event["));
  EXPECT_TRUE(Has(diag, "---buf[")) << diag;
  zlog_thread_del(t);
  EXPECT_TRUE(Has(DiagTake(), "zlog_thread_del["));

  // Sizes the buffer refuses make no object.
  EXPECT_EQ(zlog_thread_new(1, 0, 10, 0), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "zlog_buf_new fail"));
}

TEST_F(ThreadObjects, RebuildKeepsUnchangedMessageBuffersAndAlwaysRenewsTheEvent) {
  zlog_thread_t *t = zlog_thread_new(1, 1024, 2097152, 0);
  ASSERT_NE(t, nullptr);
  zlog_buf_t *msg_buf = t->msg_buf;
  zlog_event_t *event = t->event;
  EXPECT_EQ(zlog_thread_rebuild_msg_buf(t, 1024, 2097152), 0);
  EXPECT_EQ(t->msg_buf, msg_buf);
  EXPECT_TRUE(Has(DiagTake(), "buf size not changed, no need rebuild"));
  EXPECT_EQ(zlog_thread_rebuild_event(t, 0), 0);
  EXPECT_NE(t->event, event);

  // A maximum of 0 is accepted although it is below the minimum; the pair 10 and 5 further down is
  // refused.
  EXPECT_EQ(zlog_thread_rebuild_msg_buf(t, 2048, 0), 0);
  EXPECT_EQ(t->msg_buf->size_min, 2048u);
  EXPECT_EQ(t->msg_buf->size_max, 0u);
  EXPECT_EQ(t->pre_msg_buf->size_min, 2048u);
  EXPECT_STREQ(t->msg_buf->truncate_str, "...\n");
  EXPECT_EQ(zlog_thread_rebuild_event(t, 3), 0);
  EXPECT_EQ(t->event->time_cache_count, 3);

  // A refused size keeps the old buffers.
  msg_buf = t->msg_buf;
  EXPECT_EQ(zlog_thread_rebuild_msg_buf(t, 10, 5), -1);
  EXPECT_EQ(t->msg_buf, msg_buf);
  zlog_thread_del(t);
}

TEST_F(ThreadObjects, FetchMakesOneObjectAndRebuildsItForANewGeneration) {
  EXPECT_EQ(KeyExists(), 0);
  zlog_thread_t *t = Fetch();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(KeyExists(), 1);
  EXPECT_EQ(zlog_thread_buf_count, 1);
  EXPECT_EQ(t->init_version, zlog_env_init_version);
  // Within one generation a second fetch returns the same object and counts nothing up.
  EXPECT_EQ(Fetch(), t);
  EXPECT_EQ(zlog_thread_buf_count, 1);

  // Same sizes: the message buffers stay, the event is made again.
  zlog_buf_t *msg_buf = t->msg_buf;
  zlog_event_t *event = t->event;
  // Makes the version stored in the object stale, which is what sends the next fetch into the
  // rebuild path.
  ScopedConf::NewGeneration();
  DiagTake();
  EXPECT_EQ(Fetch(), t);
  EXPECT_EQ(t->msg_buf, msg_buf);
  EXPECT_NE(t->event, event);
  EXPECT_EQ(t->init_version, zlog_env_init_version);
  EXPECT_TRUE(Has(DiagTake(), "buf size not changed, no need rebuild"));

  {
    ScopedConf other(4096, 8192, 5);
    EXPECT_EQ(Fetch(), t);
    EXPECT_EQ(t->msg_buf->size_min, 4096u);
    EXPECT_EQ(t->msg_buf->size_max, 8192u);
    EXPECT_EQ(t->event->time_cache_count, 5);
  }
  // A rebuild that fails leaves the object attached to try again.
  {
    // The minimum of 64 exceeds the maximum of 32, so the message buffers cannot be rebuilt.
    ScopedConf broken(64, 32, 0);
    int version = t->init_version;
    EXPECT_EQ(Fetch(), nullptr);
    EXPECT_TRUE(Has(DiagTake(), "zlog_thread_resize_msg_buf fail, rd[-1]"));
    // The version must stay old: were it advanced on failure, the next fetch would take the object
    // for current and skip the rebuild.
    EXPECT_EQ(t->init_version, version);
    EXPECT_EQ(zlog_thread_lookup(nullptr), t);
  }
}

TEST_F(ThreadObjects, AnEndingThreadReleasesItsObjectAndTheLastOneTheKey) {
  // Thread-specific destructors run before a thread terminates, so after join the release is
  // complete and the count can be read without a race.
  std::thread([] { ASSERT_NE(Fetch(), nullptr); }).join();
  EXPECT_EQ(zlog_thread_buf_count, 0);
  EXPECT_EQ(KeyExists(), 0);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "zlog_thread_clean(zlog_thread_buf_count: 0)"));
  EXPECT_TRUE(Has(diag, "zlog_thread_clean(pthread_key_delete: 0x"));

  // The next fetch makes a new key; while this thread owns an object, an
  // ending thread leaves the key in place.
  ASSERT_NE(Fetch(), nullptr);
  std::thread([] { ASSERT_NE(Fetch(), nullptr); }).join();
  // The count went from 1 to 2 and back to 1; the key goes only when it reaches 0.
  EXPECT_EQ(zlog_thread_buf_count, 1);
  EXPECT_EQ(KeyExists(), 1);
}

// Called with no object, the destructor counts nothing down: a key deleted
// under the objects of live threads would never release them.
TEST_F(ThreadObjects, CleaningNoObjectLeavesTheCountAndTheKey) {
  ASSERT_NE(Fetch(), nullptr);
  DiagTake();
  EXPECT_EQ(zlog_thread_clean(nullptr), -1);
  EXPECT_TRUE(Has(DiagTake(), "a_thread is null or 0"));
  EXPECT_EQ(zlog_thread_buf_count, 1);
  EXPECT_EQ(KeyExists(), 1);
}

TEST_F(ThreadObjects, TheKeyOutlivesTeardownUntilTheExitHandler) {
  ASSERT_NE(Fetch(), nullptr);
  // With one object still counted, teardown must leave the key, or the destructor for that object
  // would never run.
  zlog_thread_key_teardown();
  EXPECT_EQ(KeyExists(), 1);
  EXPECT_TRUE(Has(DiagTake(), "zlog_fini_inner(zlog_thread_key_exist: 1; zlog_thread_buf_count: 1)"));
  zlog_clean_rest_thread();
  EXPECT_EQ(zlog_thread_lookup(nullptr), nullptr);
  EXPECT_EQ(zlog_thread_buf_count, 0);
  EXPECT_EQ(KeyExists(), 0);
  EXPECT_TRUE(Has(DiagTake(), "zlog_clean_rest_thread(pthread_key_delete: 0x"));

  // Without objects the teardown deletes the key itself.
  ASSERT_EQ(zlog_thread_key_setup(), 0);
  EXPECT_EQ(KeyExists(), 1);
  zlog_thread_key_teardown();
  EXPECT_EQ(KeyExists(), 0);
}

TEST_F(ThreadObjects, TheExitHandlerLeavesNoKeyEvenWhenOtherThreadsOwnObjects) {
  // The first latch holds the cleanup back until the other thread owns an object. The second keeps
  // that thread alive until the key is gone, so that its exit cannot release the object through
  // the key.
  Latch attached(2), cleaned(2);
  zlog_thread_t *other_object = nullptr;
  std::thread other([&] {
    other_object = Fetch();
    attached.ArriveAndWait();
    cleaned.ArriveAndWait();
    // Abandoned by the library: no destructor runs when this thread ends.
    zlog_thread_del(other_object);
  });
  attached.ArriveAndWait();
  ASSERT_NE(other_object, nullptr);
  ASSERT_NE(Fetch(), nullptr);
  EXPECT_EQ(zlog_thread_buf_count, 2);
  // Of the two objects this thread can reach only its own through the key, hence one reported as
  // abandoned.
  zlog_clean_rest_thread();
  EXPECT_EQ(KeyExists(), 0);
  EXPECT_TRUE(Has(DiagTake(), "1 objects of other threads abandoned"));
  cleaned.ArriveAndWait();
  other.join();
  EXPECT_EQ(zlog_thread_buf_count, 0);
}

TEST_F(ThreadObjects, TwoThreadsKeepSeparateContexts) {
  Latch both_put(2);
  std::string seen[2];
  auto body = [&](int i, const char *name) {
    zlog_thread_t *t = Fetch();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(zlog_mdc_put(t->mdc, "user", name), 0);
    // Both names are stored before either is read. If the threads shared a context, the later put
    // would overwrite the earlier one and both would read the same name.
    both_put.ArriveAndWait();
    const char *value = zlog_mdc_get(t->mdc, "user");
    // A missing value becomes an empty string, because a std::string must not be built from null;
    // the comparison then fails cleanly.
    seen[i] = value ? value : "";
  };
  std::thread a(body, 0, "alice"), b(body, 1, "bob");
  a.join();
  b.join();
  EXPECT_EQ(seen[0], "alice");
  EXPECT_EQ(seen[1], "bob");
  EXPECT_EQ(zlog_thread_buf_count, 0);
}

TEST(MappedDiagnosticContext, PutReplacesCutsAndReleases) {
  zlog_mdc_t *mdc = zlog_mdc_new();
  ASSERT_NE(mdc, nullptr);
  ASSERT_EQ(zlog_mdc_put(mdc, "k", "first"), 0);
  DiagTake();
  ASSERT_EQ(zlog_mdc_put(mdc, "k", "second"), 0);
  // Storing under an existing key deletes the old pair, so the entry count below stays at 1.
  EXPECT_TRUE(Has(DiagTake(), "zlog_mdc_kv_del["));
  EXPECT_STREQ(zlog_mdc_get(mdc, "k"), "second");
  EXPECT_EQ(mdc->tab->entry_count, 1u);

  std::string long_key(1030, 'K'), long_value(1030, 'V');
  ASSERT_EQ(zlog_mdc_put(mdc, long_key.c_str(), long_value.c_str()), 0);
  // Keys and values are cut to 1024 characters. The 1030-character key is therefore stored, and
  // found, under its first 1024.
  zlog_mdc_kv_t *kv = zlog_mdc_get_kv(mdc, long_key.substr(0, 1024).c_str());
  ASSERT_NE(kv, nullptr);
  EXPECT_EQ(std::string(kv->key), long_key.substr(0, 1024));
  EXPECT_EQ(std::string(kv->value), long_value.substr(0, 1024));
  EXPECT_EQ(kv->value_len, 1024u);

  DiagTake();
  EXPECT_EQ(zlog_mdc_get(mdc, "absent"), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "zc_hashtable_get fail"));

  zlog_mdc_profile(mdc, ZC_WARN);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "---mdc["));
  EXPECT_TRUE(Has(diag, "][k]-[second]----"));

  zlog_mdc_remove(mdc, "k");
  EXPECT_EQ(zlog_mdc_get_kv(mdc, "k"), nullptr);
  // Only the long key is left after "k" is removed.
  EXPECT_EQ(mdc->tab->entry_count, 1u);
  zlog_mdc_clean(mdc);
  EXPECT_EQ(mdc->tab->entry_count, 0u);
  // Cleaning empties the context but leaves it usable, so another put must work before the final
  // delete.
  ASSERT_EQ(zlog_mdc_put(mdc, "again", "x"), 0);
  zlog_mdc_del(mdc);
  EXPECT_TRUE(Has(DiagTake(), "zlog_mdc_del["));
}

// Runs under ThreadSanitizer in the tsan preset: threads attach objects,
// one of them possibly making the key while another's exit deletes it.
TEST_F(ThreadObjects, ConcurrentAttachAndExitKeepTheCountRight) {
  constexpr int kThreads = 8;
  // A round ends with no key, so the next one starts again with threads competing to create it.
  for (int round = 0; round < 20; round++) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kThreads; i++) {
      // `i` is captured by value because the loop changes it while the threads run; `failures` is
      // shared by reference and therefore atomic.
      threads.emplace_back([&, i] {
        // Half the threads leave at once, racing the others' first fetch.
        for (int n = 0; n < (i % 2 ? 1 : 50); n++) {
          zlog_thread_t *t = Fetch();
          if (!t || zlog_mdc_put(t->mdc, "n", std::to_string(n).c_str())) failures++;
        }
      });
    }
    // The checks wait until the whole group has ended. With 8 threads, four fetch 50 times and
    // four once, yet the count must return to 0.
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << round;
    EXPECT_EQ(zlog_thread_buf_count, 0) << round;
    EXPECT_EQ(KeyExists(), 0) << round;
  }
}

}  // namespace
