/*
 * Binds a category name to the rules that fit it and keeps a level bitmap that joins those rules'
 * bitmaps, so a level no rule takes can be dropped by a bit test. Rules are picked at creation and
 * again on an update, which first sets the current list and bitmap aside as a backup. The update
 * is then finished by a commit, which drops the backup, or by a rollback, which puts it back.
 * Output walks the picked list in order.
 */
#include "category.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "zc_defs.h"
#include "zlog/rule.h"

/* The new bitmap is gathered aside and copied in whole, so that a lock-free
 * level test during a reload sees the old or the new bytes, never a bitmap
 * cleared in between. */
static int zlog_category_obtain_rules(zlog_category_t *a_category, zc_arraylist_t *rules) {
  static const unsigned char no_levels[ZLOG_LEVEL_BITMAP_SIZE];
  unsigned char bitmap[ZLOG_LEVEL_BITMAP_SIZE] = {0};
  zlog_rule_t *wastebin_rule = NULL;

  if (a_category->fit_rules) {
    zc_arraylist_del(a_category->fit_rules);
    a_category->fit_rules = NULL;
  }
  /* With no element destructor the list only borrows its rules from `rules`: deleting it frees
     none of them, and it must not be used after they are gone. */
  zc_arraylist_t *fit_rules = zc_arraylist_new(NULL);
  if (!fit_rules) {
    zc_error("zc_arraylist_new fail");
    zlog_level_bitmap_copy(a_category->level_bitmap, no_levels);
    return -1;
  }

  for (int i = 0; i < rules->len; i++) {
    zlog_rule_t *a_rule = rules->array[i];
    if (zlog_rule_match_category(a_rule, a_category->name) == 1) {
      if (zc_arraylist_add(fit_rules, a_rule)) goto add_fail;
      zlog_level_bitmap_or(bitmap, a_rule->level_bitmap);
    }
    /* The last wastebin rule seen wins, but it is used only when the finished loop has matched
       nothing. */
    if (zlog_rule_is_wastebin(a_rule) == 1) wastebin_rule = a_rule;
  }

  if (fit_rules->len == 0) {
    if (wastebin_rule) {
      zc_debug("category[%s], no match rules, use wastebin_rule", a_category->name);
      if (zc_arraylist_add(fit_rules, wastebin_rule)) goto add_fail;
      zlog_level_bitmap_or(bitmap, wastebin_rule->level_bitmap);
    } else {
      zc_debug("category[%s], no match rules & no wastebin_rule", a_category->name);
    }
  }

  /* An empty list gets here too. A category with neither a match nor a wastebin rule is valid: its
     bitmap is all zero and its output does nothing. */
  a_category->fit_rules = fit_rules;
  zlog_level_bitmap_copy(a_category->level_bitmap, bitmap);
  return 0;

add_fail:
  zc_error("zc_arrylist_add fail");
  /* The partly filled list was never stored in the category, whose fit_rules is still NULL, so
     nothing else will free it. */
  zc_arraylist_del(fit_rules);
  zlog_level_bitmap_copy(a_category->level_bitmap, no_levels);
  return -1;
}

zlog_category_t *zlog_category_new(const char *name, zc_arraylist_t *rules) {
  zc_assert(name, NULL);
  zc_assert(rules, NULL);
  size_t len = strlen(name);
  if (len > MAXLEN_PATH) {
    zc_error("name[%s] too long", name);
    return NULL;
  }
  zlog_category_t *a_category = calloc(1, sizeof(*a_category));
  if (!a_category) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  memcpy(a_category->name, name, len + 1);
  a_category->name_len = len;
  if (zlog_category_obtain_rules(a_category, rules)) {
    zc_error("zlog_category_fit_rules fail");
    /* The zeroed allocation leaves both list pointers NULL until they are set, so the delete copes
       with a category that got no rules. */
    zlog_category_del(a_category);
    return NULL;
  }
  zlog_category_profile(a_category, ZC_DEBUG);
  return a_category;
}

void zlog_category_del(zlog_category_t *a_category) {
  zc_assert(a_category, );
  if (a_category->fit_rules) zc_arraylist_del(a_category->fit_rules);
  if (a_category->fit_rules_backup) zc_arraylist_del(a_category->fit_rules_backup);
  zc_debug("zlog_category_del[%p]", (void *)a_category);
  free(a_category);
}

void zlog_category_profile(zlog_category_t *a_category, int flag) {
  zc_assert(a_category, );
  zc_profile(flag, "--category[%p][%s][%p]--", (void *)a_category, a_category->name,
             (void *)a_category->fit_rules);
  if (!a_category->fit_rules) return;
  for (int i = 0; i < a_category->fit_rules->len; i++) {
    zlog_rule_profile(a_category->fit_rules->array[i], flag);
  }
}

int zlog_category_update_rules(zlog_category_t *a_category, zc_arraylist_t *new_rules) {
  zc_assert(a_category, -1);
  zc_assert(new_rules, -1);

  if (a_category->fit_rules_backup) zc_arraylist_del(a_category->fit_rules_backup);
  a_category->fit_rules_backup = a_category->fit_rules;
  /* The old list now belongs to the backup. Without this NULL, zlog_category_obtain_rules would
     delete it and leave the backup dangling. */
  a_category->fit_rules = NULL;
  /* The live bitmap is copied and not cleared, so level tests go on with the old levels until the
     new ones are ready. */
  zlog_level_bitmap_copy(a_category->level_bitmap_backup, a_category->level_bitmap);

  if (zlog_category_obtain_rules(a_category, new_rules)) {
    zc_error("zlog_category_obtain_rules fail");
    /* The backup stays in place on failure, so a rollback can still restore the old rules. */
    return -1;
  }
  return 0;
}

void zlog_category_commit_rules(zlog_category_t *a_category) {
  zc_assert(a_category, );
  if (!a_category->fit_rules_backup) {
    zc_warn("a_category->fit_rules_backup is NULL, never update before");
    return;
  }
  zc_arraylist_del(a_category->fit_rules_backup);
  a_category->fit_rules_backup = NULL;
  memset(a_category->level_bitmap_backup, 0, sizeof(a_category->level_bitmap_backup));
}

void zlog_category_rollback_rules(zlog_category_t *a_category) {
  zc_assert(a_category, );
  if (!a_category->fit_rules_backup) {
    zc_warn("a_category->fit_rules_backup in NULL, never update before");
    return;
  }
  /* After a failed update there is no new list, hence the test before the delete. */
  if (a_category->fit_rules) zc_arraylist_del(a_category->fit_rules);
  a_category->fit_rules = a_category->fit_rules_backup;
  a_category->fit_rules_backup = NULL;
  zlog_level_bitmap_copy(a_category->level_bitmap, a_category->level_bitmap_backup);
  memset(a_category->level_bitmap_backup, 0, sizeof(a_category->level_bitmap_backup));
}

int zlog_category_output(zlog_category_t *a_category, zlog_thread_t *a_thread) {
  int rc = 0;
  if (!a_category->fit_rules) return 0;
  for (int i = 0; i < a_category->fit_rules->len; i++) {
    /* A rule that fails does not stop those after it. The value returned is the last rule's, or 0
       for an empty list. */
    rc = zlog_rule_output(a_category->fit_rules->array[i], a_thread);
  }
  return rc;
}
