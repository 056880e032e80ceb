#ifndef VORN_ZLOG_LEVEL_H
#define VORN_ZLOG_LEVEL_H

#include <stddef.h>

#include "vorn/export.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A set of levels 0..255 takes one bit per level. */
#define ZLOG_LEVEL_BITMAP_SIZE 32

/* One log level: a number 0..255 with its name and syslog priority. */
typedef struct zlog_level_s {
  int number;
  char name_upper[MAXLEN_PATH + 1];
  char name_lower[MAXLEN_PATH + 1];
  size_t name_len;
  int syslog_level;
} zlog_level_t;

/* Parses a definition line "NAME = n[, LOG_PRIORITY]". */
VORN_EXPORT zlog_level_t *zlog_level_new(const char *line);
VORN_EXPORT void zlog_level_del(zlog_level_t *a_level);
VORN_EXPORT void zlog_level_profile(zlog_level_t *a_level, int flag);

#ifdef __cplusplus
}
#endif

#endif
