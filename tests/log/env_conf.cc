/*
 * Puts a zeroed heap configuration behind the library's global pointer for an object's lifetime.
 * Nested objects must end in reverse order, as each restores the pointer it saved.
 */
#include "env_conf.h"

#include <cstdlib>

#include "zlog/level_list.h"
#include "zlog_env.h"

namespace vorn::test {

ScopedConf::ScopedConf(size_t buf_size_min, size_t buf_size_max, int time_cache_count)
    : conf_(static_cast<zlog_conf_t *>(std::calloc(1, sizeof(zlog_conf_t)))),
      previous_(zlog_env_conf) {
  conf_->buf_size_min = buf_size_min;
  conf_->buf_size_max = buf_size_max;
  conf_->time_cache_count = time_cache_count;
  conf_->levels = zlog_level_list_new();
  zlog_env_conf = conf_;
  NewGeneration();
}

ScopedConf::~ScopedConf() {
  // Done before the frees, so the global does not point at freed memory.
  zlog_env_conf = previous_;
  zlog_level_list_del(conf_->levels);
  std::free(conf_);
}

void ScopedConf::NewGeneration() { zlog_env_init_version++; }

}  // namespace vorn::test
