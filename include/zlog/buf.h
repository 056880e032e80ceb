#ifndef VORN_ZLOG_BUF_H
#define VORN_ZLOG_BUF_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A text buffer that grows up to `size_max` (0: no limit). A text that does
 * not fit is cut at the maximum and ends with `truncate_str`. The text is
 * the `tail` - `start` bytes from `start`; the byte at `tail` is always free
 * for a NUL. Appending operations return 0 (all written), 1 (cut at the
 * maximum) or -1 (buffer unusable or formatter failure). */
typedef struct zlog_buf_s {
  char *start;
  char *tail;
  char *end;    /* last byte of the storage */
  char *limit;  /* one past the storage */

  size_t size_min;
  size_t size_max;
  size_t size_real;

  char truncate_str[MAXLEN_PATH + 1];
  size_t truncate_str_len;
} zlog_buf_t;

VORN_EXPORT zlog_buf_t *zlog_buf_new(size_t size_min, size_t size_max, const char *truncate_str);
VORN_EXPORT void zlog_buf_del(zlog_buf_t *a_buf);
VORN_EXPORT void zlog_buf_profile(zlog_buf_t *a_buf, int flag);

VORN_EXPORT int zlog_buf_vprintf(zlog_buf_t *a_buf, const char *format, va_list args);
VORN_EXPORT int zlog_buf_append(zlog_buf_t *a_buf, const char *str, size_t str_len);
VORN_EXPORT int zlog_buf_adjust_append(zlog_buf_t *a_buf, const char *str, size_t str_len,
                           int left_adjust, size_t min_width, size_t max_width);
/* Numbers are padded on the left with '0' to `width` digits. */
VORN_EXPORT int zlog_buf_printf_dec32(zlog_buf_t *a_buf, uint32_t ui32, int width);
VORN_EXPORT int zlog_buf_printf_dec64(zlog_buf_t *a_buf, uint64_t ui64, int width);
VORN_EXPORT int zlog_buf_printf_hex(zlog_buf_t *a_buf, uint32_t ui32, int width);

#ifdef __cplusplus
}
#endif

#endif
