#ifndef VORN_ZLOG_RULE_H
#define VORN_ZLOG_RULE_H

#include <stdio.h>

#include "vorn/export.h"
#include "zlog/auto_create_dir.h"
#include "zlog/level.h"
#include "zlog/user_output.h"
#include "zlog/zc_arraylist.h"
#include "zlog/zc_hashtable.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zlog_format_s zlog_format_t;
typedef struct zlog_thread_s zlog_thread_t;
typedef struct zlog_rule_s zlog_rule_t;

/* Delivers the record in the thread's event; 0 or -1. */
typedef int (*zlog_rule_output_fn)(zlog_rule_t *a_rule, zlog_thread_t *a_thread);

/* One line of the [rules] section: which records of which categories go
 * where, in which format. Parsed once; the output writer is chosen then. */
struct zlog_rule_s {
  char category[MAXLEN_CFG_LINE + 1]; /* "*", a name, a name ending in '_', or "!" */
  char compare;                       /* '.' at least, '=' exactly, '!' all but, '*' all */
  int level;
  unsigned char level_bitmap[ZLOG_LEVEL_BITMAP_SIZE]; /* the levels it accepts */

  unsigned int file_perms;
  int open_flags;
  char file_path[MAXLEN_PATH + 1];
  zc_arraylist_t *path_specs; /* of a dynamic file or record path; NULL when static */
  int kept_fd;                /* a static file's descriptor; 0 when none */

  long archive_max_size; /* 0 or less: no rotation */
  int archive_max_count; /* 0 or less: no limit */
  char archive_path[MAXLEN_PATH + 1];
  zc_arraylist_t *archive_specs;

  FILE *pipe_stream;
  int pipe_fd;

  size_t fsync_period; /* writes between two fsync calls; 0: never */
  size_t fsync_count;  /* shared by every writing thread: atomic */

  int syslog_facility;

  zlog_format_t *format; /* belongs to the configuration */
  zlog_rule_output_fn output;

  char record_name[MAXLEN_PATH + 1];
  char record_path[MAXLEN_PATH + 1];
  zlog_record_fn record; /* bound by zlog_rule_set_record */
};

/* Parses one rule line. `formats` are the configuration's named formats,
 * `time_cache_count` its counter of time conversions. */
VORN_EXPORT zlog_rule_t *zlog_rule_new(const char *line, zc_arraylist_t *levels,
                           zlog_format_t *default_format, zc_arraylist_t *formats,
                           unsigned int file_perms, size_t fsync_period,
                           int *time_cache_count);
VORN_EXPORT void zlog_rule_del(zlog_rule_t *a_rule);
VORN_EXPORT void zlog_rule_profile(zlog_rule_t *a_rule, int flag);

/* 1 when the rule serves `category`, 0 when not, -1 for a null argument. */
VORN_EXPORT int zlog_rule_match_category(zlog_rule_t *a_rule, const char *category);
/* 1 when the rule is the fallback rule "!", 0 when not, -1 for null. */
VORN_EXPORT int zlog_rule_is_wastebin(zlog_rule_t *a_rule);
/* Binds a user-defined output's callback from `records`; returns 0. */
VORN_EXPORT int zlog_rule_set_record(zlog_rule_t *a_rule, zc_hashtable_t *records);
/* Writes the thread's record when the rule accepts its level: the writer's
 * result, or 0 for a level the rule does not take. */
VORN_EXPORT int zlog_rule_output(zlog_rule_t *a_rule, zlog_thread_t *a_thread);
/* The archive path pattern of one rotation of the thread's record: the
 * rule's own (empty when it gave none), or its pattern rendered into the
 * thread's archive-path buffer; null when a conversion fails. */
VORN_EXPORT char *zlog_rule_gen_archive_path(zlog_rule_t *a_rule, zlog_thread_t *a_thread);

#ifdef __cplusplus
}
#endif

#endif
