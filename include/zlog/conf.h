/*
 * Declares the object that holds one configuration's settings together with its levels, formats
 * and rules, made by either of two constructors and released by one call.
 */
#ifndef VORN_ZLOG_CONF_H
#define VORN_ZLOG_CONF_H

#include <stddef.h>

#include "vorn/export.h"
#include "zlog/zc_arraylist.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Only pointers to these types are used here, so their headers are not needed; format.h makes the
   same typedef, so a unit that includes both relies on C11. */
typedef struct zlog_format_s zlog_format_t;
typedef struct zlog_rotater_s zlog_rotater_t;

/* One complete configuration; immutable once built. */
typedef struct zlog_conf_s {
  char file[MAXLEN_PATH + 1];
  char mtime[20 + 1];

  int strict_init;
  size_t buf_size_min;
  size_t buf_size_max;

  char rotate_lock_file[MAXLEN_CFG_LINE + 1];
  zlog_rotater_t *rotater;

  char default_format_line[MAXLEN_CFG_LINE + 1];
  zlog_format_t *default_format;

  unsigned int file_perms;
  size_t fsync_period;
  size_t reload_conf_period;

  zc_arraylist_t *levels;
  zc_arraylist_t *formats;
  zc_arraylist_t *rule_list;
  int time_cache_count;
} zlog_conf_t;

VORN_EXPORT zlog_conf_t *zlog_conf_new(const char *config);
VORN_EXPORT zlog_conf_t *zlog_conf_new_with_rule(const char *rule);
VORN_EXPORT void zlog_conf_del(zlog_conf_t *a_conf);
VORN_EXPORT void zlog_conf_profile(zlog_conf_t *a_conf, int flag);

#ifdef __cplusplus
}
#endif

#endif
