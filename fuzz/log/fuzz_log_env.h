#ifndef VORN_FUZZ_LOG_FUZZ_LOG_ENV_H
#define VORN_FUZZ_LOG_FUZZ_LOG_ENV_H

#include <cstdint>
#include <cstdlib>
#include <string>

#include "conf.h"
#include "thread.h"
#include "zlog/level_list.h"
#include "zlog_env.h"

namespace vorn::fuzz {

// What the rendering targets share: a current configuration with the
// built-in levels and small message buffers (so that cutting is reached
// often), and environment variables for %E references.
inline void SetUpLogEnvironment() {
  static bool done = [] {
    setenv("VORN_F_A", "alpha", 1);
    setenv("VORN_F_PCT", "%E(VORN_F_A)%d", 1);
    setenv("VORN_F_LONG", std::string(3000, 'L').c_str(), 1);
    static zlog_conf_t conf;
    conf.buf_size_min = 64;
    conf.buf_size_max = 4096;
    conf.levels = zlog_level_list_new();
    zlog_env_conf = &conf;
    zlog_env_init_version = 1;
    return true;
  }();
  (void)done;
}

// Aborts when `buf` breaks its invariants.
inline void CheckBuf(const zlog_buf_t *buf) {
  if (!buf->start) return;
  if (buf->tail < buf->start || buf->tail > buf->end) std::abort();
  if (buf->size_max && buf->size_real > buf->size_max) std::abort();
}

// The input as a NUL-terminated text, cut at its first NUL.
inline std::string InputText(const uint8_t *data, size_t size) {
  return std::string(reinterpret_cast<const char *>(data), size).c_str();
}

}  // namespace vorn::fuzz

#endif
