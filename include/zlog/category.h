#ifndef VORN_ZLOG_CATEGORY_H
#define VORN_ZLOG_CATEGORY_H

#include <stddef.h>

#include "vorn/export.h"
#include "zlog/level.h"
#include "zlog/zc_arraylist.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zlog_thread_s zlog_thread_t;

/* A named channel with the rules of the current configuration that take its
 * records; `level_bitmap` holds every level that one of them would accept. */
typedef struct zlog_category_s {
  char name[MAXLEN_PATH + 1];
  size_t name_len;
  unsigned char level_bitmap[ZLOG_LEVEL_BITMAP_SIZE];
  unsigned char level_bitmap_backup[ZLOG_LEVEL_BITMAP_SIZE];
  zc_arraylist_t *fit_rules;
  zc_arraylist_t *fit_rules_backup;
} zlog_category_t;

VORN_EXPORT zlog_category_t *zlog_category_new(const char *name, zc_arraylist_t *rules);
VORN_EXPORT void zlog_category_del(zlog_category_t *a_category);
VORN_EXPORT void zlog_category_profile(zlog_category_t *a_category, int flag);

VORN_EXPORT int zlog_category_update_rules(zlog_category_t *a_category,
                                           zc_arraylist_t *new_rules);
VORN_EXPORT void zlog_category_commit_rules(zlog_category_t *a_category);
VORN_EXPORT void zlog_category_rollback_rules(zlog_category_t *a_category);

/* Hands the thread's event to every fit rule; the result is the last
 * rule's (0 without rules). */
VORN_EXPORT int zlog_category_output(zlog_category_t *a_category, zlog_thread_t *a_thread);

#ifdef __cplusplus
}
#endif

#endif
