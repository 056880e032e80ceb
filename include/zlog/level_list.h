#ifndef VORN_ZLOG_LEVEL_LIST_H
#define VORN_ZLOG_LEVEL_LIST_H

#include "vorn/export.h"
#include "zlog/level.h"
#include "zlog/zc_arraylist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The level list is a zc_arraylist_t indexed by level number, starting with
 * the built-in levels; it owns its levels. */
VORN_EXPORT zc_arraylist_t *zlog_level_list_new(void);
VORN_EXPORT void zlog_level_list_del(zc_arraylist_t *levels);
VORN_EXPORT void zlog_level_list_profile(zc_arraylist_t *levels, int flag);

/* Defines or redefines the level of one definition line. */
VORN_EXPORT int zlog_level_list_set(zc_arraylist_t *levels, const char *line);
/* The level of number `l`, or the UNKNOWN level (254) when there is none. */
VORN_EXPORT zlog_level_t *zlog_level_list_get(zc_arraylist_t *levels, int l);
/* The number of the level named `str` (any letter case), or -1. */
VORN_EXPORT int zlog_level_list_atoi(zc_arraylist_t *levels, const char *str);

#ifdef __cplusplus
}
#endif

#endif
