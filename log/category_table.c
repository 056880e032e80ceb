/*
 * Keeps categories in a hash table keyed by name and creates one the first time its name is asked
 * for. The table owns its categories and releases them when it is deleted. New rules are brought
 * in by an update over the table, to be followed by a commit when it succeeds or a rollback when
 * it fails.
 */
#include "zlog/category_table.h"

#include "zc_defs.h"

static void zlog_category_table_release(void *a_category) { zlog_category_del(a_category); }

zc_hashtable_t *zlog_category_table_new(void) {
  /* There is no key destructor because a key is the name stored inside its own category and goes
     away with the value. */
  zc_hashtable_t *categories = zc_hashtable_new(20, zc_hashtable_str_hash, zc_hashtable_str_equal,
                                                NULL, zlog_category_table_release);
  if (!categories) {
    zc_error("zc_hashtable_new fail");
    return NULL;
  }
  zlog_category_table_profile(categories, ZC_DEBUG);
  return categories;
}

void zlog_category_table_del(zc_hashtable_t *categories) {
  zc_assert(categories, );
  zc_hashtable_del(categories);
  zc_debug("zlog_category_table_del[%p]", (void *)categories);
}

void zlog_category_table_profile(zc_hashtable_t *categories, int flag) {
  zc_assert(categories, );
  zc_profile(flag, "-category_table[%p]-", (void *)categories);
  for (zc_hashtable_entry_t *e = zc_hashtable_begin(categories); e;
       e = zc_hashtable_next(categories, e)) {
    zlog_category_profile(e->value, flag);
  }
}

zlog_category_t *zlog_category_table_fetch_category(zc_hashtable_t *categories,
                                                    const char *category_name,
                                                    zc_arraylist_t *rules) {
  zc_assert(categories, NULL);
  zlog_category_t *a_category = zc_hashtable_get(categories, category_name);
  /* A known category keeps the rules it has; `rules` matters only when a new one is made. */
  if (a_category) return a_category;

  a_category = zlog_category_new(category_name, rules);
  if (!a_category) {
    zc_error("zc_category_new fail");
    return NULL;
  }
  /* The key must be the category's own copy of the name, since the caller's string need not last
     as long as the entry. */
  if (zc_hashtable_put(categories, a_category->name, a_category)) {
    zc_error("zc_hashtable_put fail");
    /* The table did not take the category, so it is freed here. */
    zlog_category_del(a_category);
    return NULL;
  }
  return a_category;
}

int zlog_category_table_update_rules(zc_hashtable_t *categories, zc_arraylist_t *new_rules) {
  zc_assert(categories, -1);
  for (zc_hashtable_entry_t *e = zc_hashtable_begin(categories); e;
       e = zc_hashtable_next(categories, e)) {
    if (zlog_category_update_rules(e->value, new_rules)) {
      zc_error("zlog_category_update_rules fail, try rollback");
      /* Categories before this one already hold new rules and those after it still hold the old,
         so the caller has to roll back the table to bring them in step. */
      return -1;
    }
  }
  return 0;
}

void zlog_category_table_commit_rules(zc_hashtable_t *categories) {
  zc_assert(categories, );
  for (zc_hashtable_entry_t *e = zc_hashtable_begin(categories); e;
       e = zc_hashtable_next(categories, e)) {
    zlog_category_commit_rules(e->value);
  }
}

void zlog_category_table_rollback_rules(zc_hashtable_t *categories) {
  zc_assert(categories, );
  for (zc_hashtable_entry_t *e = zc_hashtable_begin(categories); e;
       e = zc_hashtable_next(categories, e)) {
    /* A category that the failed update never reached has no backup; it is left with its current
       rules and a warning. */
    zlog_category_rollback_rules(e->value);
  }
}
