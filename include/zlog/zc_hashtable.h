/*
 * Declares a hash table over untyped pointers whose behaviour comes from four callbacks given at
 * creation: one hashes keys, one compares them and two release keys and values. Lookups return the
 * value or its entry, and a begin/next pair walks the entries.
 */
#ifndef VORN_ZLOG_ZC_HASHTABLE_H
#define VORN_ZLOG_ZC_HASHTABLE_H

#include <stddef.h>

#include "vorn/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keys that compare equal must hash equally, or a lookup searches the wrong bucket. */
typedef unsigned int (*zc_hashtable_hash_fn)(const void *key);
typedef int (*zc_hashtable_equal_fn)(const void *key1, const void *key2);
typedef void (*zc_hashtable_del_fn)(void *kv);

typedef struct zc_hashtable_entry_s {
  unsigned int hash_value;
  void *key;
  void *value;
  /* With links both ways an entry can leave its chain without a walk from the head. */
  struct zc_hashtable_entry_s *prev;
  struct zc_hashtable_entry_s *next;
} zc_hashtable_entry_t;

/* A chained hash table; it owns keys and values only through `key_del` and
 * `value_del`. */
typedef struct zc_hashtable_s {
  size_t entry_count;
  zc_hashtable_entry_t **buckets;
  size_t bucket_count;
  zc_hashtable_hash_fn hash;
  zc_hashtable_equal_fn equal;
  /* When keys lie inside the values, as with records keyed by their own names, only one of the two
     callbacks may free the block. */
  zc_hashtable_del_fn key_del;
  zc_hashtable_del_fn value_del;
} zc_hashtable_t;

VORN_EXPORT zc_hashtable_t *zc_hashtable_new(size_t a_size, zc_hashtable_hash_fn hash,
                                             zc_hashtable_equal_fn equal,
                                             zc_hashtable_del_fn key_del,
                                             zc_hashtable_del_fn value_del);
VORN_EXPORT void zc_hashtable_del(zc_hashtable_t *a_table);
VORN_EXPORT void zc_hashtable_clean(zc_hashtable_t *a_table);

VORN_EXPORT int zc_hashtable_put(zc_hashtable_t *a_table, void *a_key, void *a_value);
VORN_EXPORT void *zc_hashtable_get(zc_hashtable_t *a_table, const void *a_key);
VORN_EXPORT zc_hashtable_entry_t *zc_hashtable_get_entry(zc_hashtable_t *a_table,
                                                         const void *a_key);
VORN_EXPORT void zc_hashtable_remove(zc_hashtable_t *a_table, const void *a_key);

/* Iteration visits the buckets in index order and each chain from its head;
 * the table must not change during a walk. */
VORN_EXPORT zc_hashtable_entry_t *zc_hashtable_begin(zc_hashtable_t *a_table);
/* An entry links only to its own chain, so the table is needed to reach the next bucket. */
VORN_EXPORT zc_hashtable_entry_t *zc_hashtable_next(zc_hashtable_t *a_table,
                                                    zc_hashtable_entry_t *a_entry);

VORN_EXPORT unsigned int zc_hashtable_str_hash(const void *str);
VORN_EXPORT int zc_hashtable_str_equal(const void *key1, const void *key2);

#ifdef __cplusplus
}
#endif

#endif
