#ifndef VORN_ZLOG_CATEGORY_TABLE_H
#define VORN_ZLOG_CATEGORY_TABLE_H

#include "vorn/export.h"
#include "zlog/category.h"
#include "zlog/zc_hashtable.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The categories by name: a zc_hashtable_t of zlog_category_t keyed by their
 * own names; it owns its categories. */
VORN_EXPORT zc_hashtable_t *zlog_category_table_new(void);
VORN_EXPORT void zlog_category_table_del(zc_hashtable_t *categories);
VORN_EXPORT void zlog_category_table_profile(zc_hashtable_t *categories, int flag);

/* The category `category_name`, made and fitted to `rules` when new. */
VORN_EXPORT zlog_category_t *zlog_category_table_fetch_category(zc_hashtable_t *categories,
                                                    const char *category_name,
                                                    zc_arraylist_t *rules);

/* A reload refits every category (update), then keeps (commit) or restores
 * (rollback) the rules each had before. */
VORN_EXPORT int zlog_category_table_update_rules(zc_hashtable_t *categories, zc_arraylist_t *new_rules);
VORN_EXPORT void zlog_category_table_commit_rules(zc_hashtable_t *categories);
VORN_EXPORT void zlog_category_table_rollback_rules(zc_hashtable_t *categories);

#ifdef __cplusplus
}
#endif

#endif
