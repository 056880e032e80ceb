// Conversion specifiers as a rule path hands them over: cut the text into
// specs, then render them into the path, archive-path and message buffers.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_log_env.h"
#include "zlog/spec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vorn::fuzz::SetUpLogEnvironment();
  std::string text = vorn::fuzz::InputText(data, size);
  int time_cache_count = 0;
  std::vector<zlog_spec_t *> specs;
  bool parsed = true;
  // Each spec starts where the previous one ended. Requiring next to move past p makes the loop
  // end, and the length check means no character falls between two specs.
  for (char *p = text.data(); *p;) {
    char *next = nullptr;
    zlog_spec_t *spec = zlog_spec_new(p, &next, &time_cache_count);
    if (!spec) {
      parsed = false;
      break;
    }
    if (next <= p || spec->len != next - p) std::abort();
    specs.push_back(spec);
    p = next;
  }
  // Rendering needs the whole text parsed, since time_cache_count is complete only then. After a
  // refusal t stays null, and the specs made so far are still freed at the end.
  zlog_thread_t *t = parsed ? zlog_thread_new(1, 64, 4096, time_cache_count) : nullptr;
  if (t) {
    zlog_event_set_hex(t->event, "cat", 3, "a/b.c", 5, nullptr, 0, 1, 20, data, size);
    zlog_buf_t *targets[] = {t->path_buf, t->archive_path_buf, t->msg_buf};
    // The generators are called directly here, so the buffers are rewound by hand once, before the
    // first spec, and the output of all specs gathers in them.
    for (zlog_buf_t *buf : targets) buf->tail = buf->start;
    for (zlog_spec_t *spec : specs) {
      spec->gen_path(spec, t);
      spec->gen_archive_path(spec, t);
      spec->gen_msg(spec, t);
    }
    for (zlog_buf_t *buf : targets) vorn::fuzz::CheckBuf(buf);
    zlog_thread_del(t);
  }
  for (zlog_spec_t *spec : specs) zlog_spec_del(spec);
  return 0;
}
