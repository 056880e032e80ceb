#ifndef VORN_TESTS_LOG_RULE_ENV_H
#define VORN_TESTS_LOG_RULE_ENV_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "env_conf.h"
#include "temp_dir.h"
#include "thread.h"
#include "zlog/format.h"
#include "zlog/rule.h"

namespace vorn::test {

struct RuleDeleter {
  void operator()(zlog_rule_t *rule) const { zlog_rule_del(rule); }
};
using Rule = std::unique_ptr<zlog_rule_t, RuleDeleter>;

struct ThreadDeleter {
  void operator()(zlog_thread_t *thread) const { zlog_thread_del(thread); }
};
using Thread = std::unique_ptr<zlog_thread_t, ThreadDeleter>;

// What a configuration gives its rules: the current configuration with a
// level list and a rotater on a lock file in a scratch directory of its
// own, the default format (pattern `default_pattern`), and the named
// formats "simple" ("%V %c %m%n") and "bare" ("%m").
class RuleEnv {
 public:
  explicit RuleEnv(const std::string &default_pattern = "%m%n");
  ~RuleEnv();
  RuleEnv(const RuleEnv &) = delete;
  RuleEnv &operator=(const RuleEnv &) = delete;

  // A file name inside the scratch directory.
  std::string Path(const std::string &name) const;
  // Replaces every "<d>" in `line` by the scratch directory.
  std::string Expand(std::string line) const;

  Rule Parse(const std::string &line, unsigned int file_perms = 0600, size_t fsync_period = 0);
  // A thread object for the calling thread, fitted to the time conversions
  // parsed so far.
  Thread NewThread() const;
  // Fills the thread's event with one formatted record and writes it
  // through `rule`; the rule's result.
  static int Output(zlog_rule_t *rule, zlog_thread_t *thread, int level,
                    const std::string &category, const char *format, ...)
      __attribute__((format(printf, 5, 6)));

  zlog_conf_t *conf() { return conf_.conf(); }
  zc_arraylist_t *formats() { return formats_; }

 private:
  std::string dir_;
  std::string lock_file_;
  ScopedConf conf_;
  zlog_format_t *default_format_ = nullptr;
  zc_arraylist_t *formats_ = nullptr;
};

// A case that writes records through rules: the environment, the calling
// thread's object and an empty self-diagnostic channel to start with.
class RuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // One record whose message is `msg`; the rule's result.
  int Log(zlog_rule_t *rule, int level, const std::string &category, const std::string &msg);

  RuleEnv env_;
  Thread thread_;
};

}  // namespace vorn::test

#endif
