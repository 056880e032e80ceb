#ifndef VORN_LOG_ZLOG_ENV_H
#define VORN_LOG_ZLOG_ENV_H

#include <pthread.h>
#include <stddef.h>

#include "conf.h"
#include "vorn/export.h"
#include "zlog/zc_hashtable.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zlog_category_s zlog_category_t;

/* The library's process-wide state, guarded by `zlog_env_lock` (written
 * under the write lock, read under the read lock). */
extern pthread_rwlock_t zlog_env_lock;
extern int zlog_env_is_init;
/* Configuration generation: raised by every successful initialisation and
 * reload, never lowered; thread objects of another generation are rebuilt. */
extern int zlog_env_init_version;
VORN_EXPORT extern zlog_conf_t *zlog_env_conf;
extern zc_hashtable_t *zlog_env_categories;
extern zc_hashtable_t *zlog_env_records;
extern zlog_category_t *zlog_default_category;
/* Records written since the last reload; readers add to it together, so it
 * is only touched through __atomic builtins. */
extern size_t zlog_env_reload_conf_count;
/* The memory-log rule; empty outside memory-log mode. */
extern char zlog_memlog_rule[512];

#ifdef __cplusplus
}
#endif

#endif
