// Rule lines: parse one line against the built-in levels, a default and two
// named formats, then match and bind the rule and, where its output stays in
// memory (a user-defined output, the memory log below ERROR), write one
// record through it.
//
// A rule may create files, truncate the memory-log file and start a shell
// command. So that no input can reach anything but a scratch directory, the
// target drops lines holding '/' or '|', runs with an environment holding
// only its own variables (none with a '/'), and parses inside a scratch
// directory that it empties after each line.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_log_env.h"
#include "rule_output.h"
#include "zlog/format.h"
#include "zlog/record.h"
#include "zlog/record_table.h"
#include "zlog/rule.h"
#include "zlog/zc_profile.h"

namespace {

int TakeRecord(zlog_msg_t *msg) { return msg->buf[msg->len] == '\0' ? 0 : -1; }

void ReleaseFormat(void *format) { zlog_format_del(static_cast<zlog_format_t *>(format)); }

struct RuleFuzzEnv {
  int home_fd = -1;
  int scratch_fd = -1;
  int time_cache_count = 0;
  zlog_format_t *default_format = nullptr;
  zc_arraylist_t *formats = nullptr;
  zc_hashtable_t *records = nullptr;

  RuleFuzzEnv() {
    clearenv();
    vorn::fuzz::SetUpLogEnvironment();
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    mkdir("rule_fuzz_scratch", 0700);
    scratch_fd = open("rule_fuzz_scratch", O_RDONLY | O_DIRECTORY);
    if (home_fd < 0 || scratch_fd < 0) abort();
    default_format = zlog_format_new("default = \"%d %V [%p:%F:%L] %m%n\"", &time_cache_count);
    formats = zc_arraylist_new(ReleaseFormat);
    zc_arraylist_add(formats, zlog_format_new("simple = \"%V %c %m%n\"", &time_cache_count));
    zc_arraylist_add(formats, zlog_format_new("bare = \"%m\"", &time_cache_count));
    records = zlog_record_table_new();
    zlog_record_t *record = zlog_record_new("out", TakeRecord);
    zc_hashtable_put(records, record->name, record);
  }

  void Enter() const {
    if (fchdir(scratch_fd)) abort();
  }

  // Removes what the line created; without '/' in a line that is files only.
  void Leave() const {
    DIR *dir = opendir(".");
    if (!dir) abort();
    while (dirent *entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
        unlink(entry->d_name);
      }
    }
    closedir(dir);
    if (fchdir(home_fd)) abort();
  }
};

bool StaysInMemory(const zlog_rule_t *rule) {
  return rule->output == zlog_rule_output_static_record ||
         rule->output == zlog_rule_output_dynamic_record ||
         rule->output == zlog_rule_output_memlog;
}

void WriteOneRecord(zlog_rule_t *rule, int time_cache_count, const char *format, ...) {
  zlog_thread_t *t = zlog_thread_new(1, 64, 4096, time_cache_count);
  if (!t) return;
  va_list args;
  va_start(args, format);
  // FATAL: taken by most rules, and it never flushes the memory log.
  zlog_event_set_fmt(t->event, "aa_bb", 5, "src/fuzz.c", 10, "fn", 2, 42, 120, format, args);
  zlog_rule_output(rule, t);
  va_end(args);
  vorn::fuzz::CheckBuf(t->msg_buf);
  zlog_thread_del(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static RuleFuzzEnv env;
  std::string line = vorn::fuzz::InputText(data, size);
  if (line.find_first_of("/|") != std::string::npos) return 0;

  env.Enter();
  int time_cache_count = env.time_cache_count;
  zlog_rule_t *rule = zlog_rule_new(line.c_str(), zlog_env_conf->levels, env.default_format,
                                    env.formats, 0600, 3, &time_cache_count);
  if (rule) {
    zlog_rule_profile(rule, ZC_DEBUG);
    if (zlog_rule_match_category(rule, "aa_bb") < 0 || zlog_rule_is_wastebin(rule) < 0) abort();
    zlog_rule_set_record(rule, env.records);
    if (StaysInMemory(rule)) WriteOneRecord(rule, time_cache_count, "%s-%d", "text", 7);
    zlog_rule_del(rule);
  }
  env.Leave();
  return 0;
}
