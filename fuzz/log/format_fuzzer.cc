// Format definitions: parse one line, then render a formatted and a hex
// record through it.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "fuzz_log_env.h"
#include "zlog/format.h"

namespace {

// The wrapper is variadic because zlog_event_set_fmt takes a va_list. Rendering comes before
// va_end, so the argument list is still open while the message is formatted.
void RenderFormatted(zlog_thread_t *t, zlog_format_t *format, const char *message, ...) {
  va_list args;
  va_start(args, message);
  zlog_event_set_fmt(t->event, "fuzz_cat", 8, "src/fuzz.c", 10, "fn", 2, 42, 40, message, args);
  zlog_format_gen_msg(format, t);
  va_end(args);
  vorn::fuzz::CheckBuf(t->msg_buf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vorn::fuzz::SetUpLogEnvironment();
  std::string line = vorn::fuzz::InputText(data, size);
  int time_cache_count = 0;
  zlog_format_t *format = zlog_format_new(line.c_str(), &time_cache_count);
  if (!format) return 0;
  // The format is parsed first because zlog_format_new sets time_cache_count, which sizes this
  // thread.
  zlog_thread_t *t = zlog_thread_new(1, 64, 4096, time_cache_count);
  if (t) {
    zlog_mdc_put(t->mdc, "user", "fuzzer");
    RenderFormatted(t, format, "%s-%d", "text", 7);
    // The hex record takes the raw input, including bytes after the first NUL that the format line
    // lost, and has no file or function name.
    zlog_event_set_hex(t->event, "fuzz_cat", 8, nullptr, 0, nullptr, 0, -1, 255, data, size);
    zlog_format_gen_msg(format, t);
    vorn::fuzz::CheckBuf(t->msg_buf);
    zlog_thread_del(t);
  }
  zlog_format_del(format);
  return 0;
}
