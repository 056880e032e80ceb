/*
 * Builds a scratch environment in which a single rule line can be parsed and fed records. The
 * constructor makes the directory, then the formats, then the rotater whose lock file lies in that
 * directory; Parse passes the levels and formats to the rule parser, and Output fills a thread's
 * event before running the rule on it. Formats and rules advance the same time cache counter.
 */
#include "rule_env.h"

#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>

#include "diag_capture.h"
#include "zlog/rotater.h"
#include "zlog_env.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

void ReleaseFormat(void *format) { zlog_format_del(static_cast<zlog_format_t *>(format)); }

std::string ScratchDir() {
  static int count = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("vorn-rule-" + std::to_string(getpid()) + "-" + std::to_string(count++));
  // The process id and the counter keep live environments apart; a directory left by an earlier
  // process with the same id is removed first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

}  // namespace

RuleEnv::RuleEnv(const std::string &default_pattern)
    : dir_(ScratchDir()), lock_file_(dir_ + "/zlog.lock") {
  int *count = &conf()->time_cache_count;
  default_format_ = zlog_format_new(("default = \"" + default_pattern + "\"").c_str(), count);
  // The list releases its formats through ReleaseFormat; the default format is not in it and is
  // deleted separately.
  formats_ = zc_arraylist_new(ReleaseFormat);
  zc_arraylist_add(formats_, zlog_format_new("simple = \"%V %c %m%n\"", count));
  zc_arraylist_add(formats_, zlog_format_new("bare = \"%m\"", count));
  conf()->rotater = zlog_rotater_new(lock_file_.data());
}

RuleEnv::~RuleEnv() {
  zlog_rotater_del(conf()->rotater);
  zc_arraylist_del(formats_);
  zlog_format_del(default_format_);
  fs::remove_all(dir_);
}

std::string RuleEnv::Path(const std::string &name) const { return dir_ + "/" + name; }

std::string RuleEnv::Expand(std::string line) const {
  // The search restarts from the front after each replacement, so it ends only if the directory's
  // own path holds no "<d>".
  for (size_t at; (at = line.find("<d>")) != std::string::npos;) line.replace(at, 3, dir_);
  return line;
}

Rule RuleEnv::Parse(const std::string &line, unsigned int file_perms, size_t fsync_period) {
  return Rule(zlog_rule_new(Expand(line).c_str(), conf()->levels, default_format_, formats_,
                            file_perms, fsync_period, &conf()->time_cache_count));
}

Thread RuleEnv::NewThread() const {
  return Thread(zlog_thread_new(zlog_env_init_version, 1024, 2097152,
                                zlog_env_conf->time_cache_count));
}

int RuleEnv::Output(zlog_rule_t *rule, zlog_thread_t *thread, int level,
                    const std::string &category, const char *format, ...) {
  va_list args;
  va_start(args, format);
  zlog_event_set_fmt(thread->event, category.c_str(), category.size(), "f.c", 3, "fn", 2, 1,
                     level, format, args);
  int rc = zlog_rule_output(rule, thread);
  va_end(args);
  return rc;
}


void RuleTest::SetUp() {
  thread_ = env_.NewThread();
  ASSERT_NE(thread_, nullptr);
  DiagTake();
}

int RuleTest::Log(zlog_rule_t *rule, int level, const std::string &category,
                  const std::string &msg) {
  // Passing the text through "%s" keeps a percent sign in it from being read as a conversion.
  return RuleEnv::Output(rule, thread_.get(), level, category, "%s", msg.c_str());
}

}  // namespace vorn::test
