#ifndef VORN_TESTS_LOG_ENV_CONF_H
#define VORN_TESTS_LOG_ENV_CONF_H

#include <cstddef>

#include "conf.h"

namespace vorn::test {

// Installs a small configuration as the library's current one (what a
// configuration file with no options would give for the fields the
// foundations read) and starts a new generation; the previous one comes
// back at destruction.
class ScopedConf {
 public:
  explicit ScopedConf(size_t buf_size_min = 1024, size_t buf_size_max = 2097152,
                      int time_cache_count = 0);
  ~ScopedConf();
  ScopedConf(const ScopedConf &) = delete;
  ScopedConf &operator=(const ScopedConf &) = delete;

  zlog_conf_t *conf() { return conf_; }
  // What a reload does for the thread objects: a new generation.
  static void NewGeneration();

 private:
  zlog_conf_t *conf_;
  zlog_conf_t *previous_;
};

}  // namespace vorn::test

#endif
