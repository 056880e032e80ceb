#ifndef VORN_ZLOG_SPEC_H
#define VORN_ZLOG_SPEC_H

#include <stddef.h>

#include "vorn/export.h"
#include "zlog/buf.h"
#include "zlog/thread.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zlog_spec_s zlog_spec_t;

/* Appends the spec's text to `a_buf`; the result is the buffer's. */
typedef int (*zlog_spec_write_fn)(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                  zlog_buf_t *a_buf);
/* Runs the writer for one of the thread's buffers, applying the width. */
typedef int (*zlog_spec_gen_fn)(zlog_spec_t *a_spec, zlog_thread_t *a_thread);

/* One piece of a pattern: literal text or one conversion, with everything
 * its rendering needs chosen when the pattern is parsed. */
struct zlog_spec_s {
  char *str; /* where the piece begins in its pattern, which outlives it */
  int len;

  char time_fmt[MAXLEN_CFG_LINE + 1];
  int time_cache_index;
  char mdc_key[MAXLEN_PATH + 1];

  char print_fmt[MAXLEN_CFG_LINE + 1]; /* the width text as written */
  int left_adjust;
  size_t max_width;
  size_t min_width;

  zlog_spec_write_fn write_buf;
  zlog_spec_gen_fn gen_msg;          /* into msg_buf */
  zlog_spec_gen_fn gen_path;         /* into path_buf */
  zlog_spec_gen_fn gen_archive_path; /* into archive_path_buf */
};

/* Cuts one spec from `pattern_start` and stores where the next begins in
 * `*pattern_next`. Each time conversion takes the next index of
 * `*time_cache_count`. */
VORN_EXPORT zlog_spec_t *zlog_spec_new(char *pattern_start, char **pattern_next, int *time_cache_count);
VORN_EXPORT void zlog_spec_del(zlog_spec_t *a_spec);
VORN_EXPORT void zlog_spec_profile(zlog_spec_t *a_spec, int flag);

#ifdef __cplusplus
}
#endif

#endif
