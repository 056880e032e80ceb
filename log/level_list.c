/*
 * Keeps levels in an array whose index is the level's number, so a lookup by number is direct and
 * a lookup by name is a scan. A new list starts with the built-in levels, and zlog_level_list_set
 * puts further ones, parsed from configuration lines, into the slots their numbers select. The
 * list owns its levels and frees them through its release callback. Unused numbers leave NULL
 * slots, which code walking the array has to expect.
 */
#include "zlog/level_list.h"

#include <strings.h>

#include "zc_defs.h"

/* The level reported for a number that has no level of its own. */
#define ZLOG_LEVEL_UNKNOWN 254

static void zlog_level_list_release(void *a_level) { zlog_level_del(a_level); }

static int zlog_level_set_default(zc_arraylist_t *levels) {
  static const char *const lines[] = {
      "* = 0, LOG_INFO",         "DEBUG = 20, LOG_DEBUG",  "INFO = 40, LOG_INFO",
      "NOTICE = 60, LOG_NOTICE", "WARN = 80, LOG_WARNING", "ERROR = 100, LOG_ERR",
      "FATAL = 120, LOG_ALERT",  "UNKNOWN = 254, LOG_ERR", "! = 255, LOG_INFO",
  };
  for (size_t i = 0; i < sizeof(lines) / sizeof(lines[0]); i++) {
    /* A failure leaves the list partly filled; zlog_level_list_new then deletes it whole. */
    if (zlog_level_list_set(levels, lines[i])) return -1;
  }
  return 0;
}

zc_arraylist_t *zlog_level_list_new(void) {
  zc_arraylist_t *levels = zc_arraylist_new(zlog_level_list_release);
  if (!levels) {
    zc_error("zc_arraylist_new fail");
    return NULL;
  }
  if (zlog_level_set_default(levels)) {
    zc_error("zlog_level_set_default fail");
    zlog_level_list_del(levels);
    return NULL;
  }
  return levels;
}

void zlog_level_list_del(zc_arraylist_t *levels) {
  zc_assert(levels, );
  zc_arraylist_del(levels);
  zc_debug("zc_level_list_del[%p]", (void *)levels);
}

void zlog_level_list_profile(zc_arraylist_t *levels, int flag) {
  zc_assert(levels, );
  zc_profile(flag, "--level_list[%p]--", (void *)levels);
  for (int i = 0; i < levels->len; i++) {
    if (levels->array[i]) zlog_level_profile(levels->array[i], flag);
  }
}

int zlog_level_list_set(zc_arraylist_t *levels, const char *line) {
  zc_assert(levels, -1);
  zlog_level_t *a_level = zlog_level_new(line);
  if (!a_level) {
    zc_error("zlog_level_new fail");
    return -1;
  }
  /* On success the list owns the level; on failure it is still ours to free. */
  if (zc_arraylist_set(levels, a_level->number, a_level)) {
    zc_error("zc_arraylist_set fail");
    zc_error("line[%s]", line);
    zlog_level_del(a_level);
    return -1;
  }
  return 0;
}

zlog_level_t *zlog_level_list_get(zc_arraylist_t *levels, int l) {
  zc_assert(levels, NULL);
  /* With only the built-in levels, number 30 has an empty slot, so the caller gets level 254,
     UNKNOWN. The result is NULL if slot 254 is missing too. */
  if (l >= 0 && l < levels->len && levels->array[l]) return levels->array[l];
  zc_error("l[%d] not in (0,254), or has no level defined,"
           "see configure file define, set to UNKOWN", l);
  return levels->len > ZLOG_LEVEL_UNKNOWN ? levels->array[ZLOG_LEVEL_UNKNOWN] : NULL;
}

/* Returns the level's number, which is its index, or -1, because 0 is a valid level. Case is
   ignored, and if two levels share a name the lower number wins. */
int zlog_level_list_atoi(zc_arraylist_t *levels, const char *str) {
  zc_assert(levels, -1);
  if (!str || *str == '\0') {
    zc_error("str is [%s], can't find level", str ? str : "(null)");
    return -1;
  }
  for (int i = 0; i < levels->len; i++) {
    zlog_level_t *a_level = levels->array[i];
    if (a_level && strcasecmp(str, a_level->name_upper) == 0) return i;
  }
  zc_error("str[%s] can't found in level list", str);
  return -1;
}
