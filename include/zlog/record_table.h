#ifndef VORN_ZLOG_RECORD_TABLE_H
#define VORN_ZLOG_RECORD_TABLE_H

#include "vorn/export.h"
#include "zlog/zc_hashtable.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The registered user-defined outputs: a zc_hashtable_t of zlog_record_t
 * keyed by their own names; it owns its records. */
VORN_EXPORT zc_hashtable_t *zlog_record_table_new(void);
VORN_EXPORT void zlog_record_table_del(zc_hashtable_t *records);
VORN_EXPORT void zlog_record_table_profile(zc_hashtable_t *records, int flag);

#ifdef __cplusplus
}
#endif

#endif
