#ifndef VORN_ZLOG_FORMAT_H
#define VORN_ZLOG_FORMAT_H

#include "vorn/export.h"
#include "zlog/thread.h"
#include "zlog/zc_arraylist.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A named pattern, cut into specs once; rendering walks the specs. */
typedef struct zlog_format_s {
  char name[MAXLEN_CFG_LINE + 1];
  char pattern[MAXLEN_CFG_LINE + 1];
  zc_arraylist_t *specs;
} zlog_format_t;

/* Parses `name = "pattern"`; each time conversion of the pattern takes the
 * next index of `*time_cache_count`. */
VORN_EXPORT zlog_format_t *zlog_format_new(const char *line, int *time_cache_count);
VORN_EXPORT void zlog_format_del(zlog_format_t *a_format);
VORN_EXPORT void zlog_format_profile(zlog_format_t *a_format, int flag);

/* Renders the thread's event into its msg_buf (not NUL-terminated). */
VORN_EXPORT int zlog_format_gen_msg(zlog_format_t *a_format, zlog_thread_t *a_thread);

#ifdef __cplusplus
}
#endif

#endif
