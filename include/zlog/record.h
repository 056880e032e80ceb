/*
 * Pairs the name that rules write after a "$" with the callback that delivers their records, so a
 * rule can be parsed first and bound to the function later.
 */
#ifndef VORN_ZLOG_RECORD_H
#define VORN_ZLOG_RECORD_H

#include "vorn/export.h"
#include "zlog/user_output.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A user-defined output registered by name. */
typedef struct zlog_record_s {
  char name[MAXLEN_PATH + 1];
  zlog_record_fn output;
} zlog_record_t;

VORN_EXPORT zlog_record_t *zlog_record_new(const char *name, zlog_record_fn output);
VORN_EXPORT void zlog_record_del(zlog_record_t *a_record);
VORN_EXPORT void zlog_record_profile(zlog_record_t *a_record, int flag);

#ifdef __cplusplus
}
#endif

#endif
