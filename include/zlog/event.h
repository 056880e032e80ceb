#ifndef VORN_ZLOG_EVENT_H
#define VORN_ZLOG_EVENT_H

#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>

#include "vorn/export.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { ZLOG_FMT = 0, ZLOG_HEX = 1 } zlog_event_kind_t;

/* The text of one time conversion, remade at most once per second. */
typedef struct zlog_time_cache_s {
  char str[MAXLEN_CFG_LINE + 1];
  size_t len;
  time_t sec;
} zlog_time_cache_t;

/* One record on its way from the logging call to the conversions, plus
 * what stays the same between the records of its thread. */
typedef struct zlog_event_s {
  const char *category_name;
  size_t category_name_len;
  char host_name[256 + 1];
  size_t host_name_len;

  const char *file;
  size_t file_len;
  const char *func;
  size_t func_len;
  long line;
  int level;

  const void *data;
  size_t data_len;
  const char *format;
  va_list args;
  int kind; /* zlog_event_kind_t */

  struct timeval stamp; /* seconds 0: clock not read for this record yet */
  time_t local_sec;
  struct tm local_tm;
  zlog_time_cache_t *time_caches;
  int time_cache_count;

  pid_t pid; /* 0: not read for this record yet */
  pid_t last_pid;
  char pid_str[30 + 1];
  size_t pid_str_len;

  pthread_t tid;
  char tid_str[30 + 1];
  size_t tid_str_len;
  char tid_hex_str[30 + 1];
  size_t tid_hex_str_len;
} zlog_event_t;

/* Must be called on the thread that will use the event. */
VORN_EXPORT zlog_event_t *zlog_event_new(int time_cache_count);
VORN_EXPORT void zlog_event_del(zlog_event_t *a_event);
VORN_EXPORT void zlog_event_profile(zlog_event_t *a_event, int flag);

/* The event keeps a copy of `args`, valid while the caller's list is. */
VORN_EXPORT void zlog_event_set_fmt(zlog_event_t *a_event, const char *category_name,
                        size_t category_name_len, const char *file, size_t file_len,
                        const char *func, size_t func_len, long line, int level,
                        const char *format, va_list args);
VORN_EXPORT void zlog_event_set_hex(zlog_event_t *a_event, const char *category_name,
                        size_t category_name_len, const char *file, size_t file_len,
                        const char *func, size_t func_len, long line, int level,
                        const void *data, size_t data_len);

#ifdef __cplusplus
}
#endif

#endif
