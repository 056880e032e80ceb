/*
 * Wraps a hash table of text pairs so that a thread can attach context by key; lookups give either
 * the value's text or the whole entry with its length.
 */
#ifndef VORN_ZLOG_MDC_H
#define VORN_ZLOG_MDC_H

#include <stddef.h>

#include "vorn/export.h"
#include "zlog/zc_hashtable.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One thread's mapped diagnostic context: keys and values of at most
 * MAXLEN_PATH characters, cut when longer. */
typedef struct zlog_mdc_s {
  zc_hashtable_t *tab;
} zlog_mdc_t;

typedef struct zlog_mdc_kv_s {
  /* Each array has one byte beyond its 1024 characters for the NUL. */
  char key[MAXLEN_PATH + 1];
  char value[MAXLEN_PATH + 1];
  /* Lets a caller that fetched the entry append the value without measuring it again. */
  size_t value_len;
} zlog_mdc_kv_t;

VORN_EXPORT zlog_mdc_t *zlog_mdc_new(void);
VORN_EXPORT void zlog_mdc_del(zlog_mdc_t *a_mdc);
VORN_EXPORT void zlog_mdc_profile(zlog_mdc_t *a_mdc, int flag);

VORN_EXPORT int zlog_mdc_put(zlog_mdc_t *a_mdc, const char *key, const char *value);
VORN_EXPORT char *zlog_mdc_get(zlog_mdc_t *a_mdc, const char *key);
VORN_EXPORT zlog_mdc_kv_t *zlog_mdc_get_kv(zlog_mdc_t *a_mdc, const char *key);
VORN_EXPORT void zlog_mdc_remove(zlog_mdc_t *a_mdc, const char *key);
VORN_EXPORT void zlog_mdc_clean(zlog_mdc_t *a_mdc);
VORN_EXPORT void zlog_mdc_kv_del(zlog_mdc_kv_t *a_mdc_kv);

#ifdef __cplusplus
}
#endif

#endif
