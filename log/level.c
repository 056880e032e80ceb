/*
 * Parses a level definition such as WARN = 80, LOG_WARNING into an allocated level that holds its
 * number, its syslog priority and its name in upper and lower case. Syntax and number range are
 * checked before the allocation, the priority and the name's length after it, so the later
 * failures have to free the level again. The caller gets either a complete level, which it then
 * owns, or NULL.
 */
#include "zlog/level.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "zc_defs.h"
#include "zc_scan.h"

static const struct {
  const char *name;
  int priority;
} zlog_syslog_levels[] = {
    {"LOG_EMERG", 0},   {"LOG_ALERT", 1},  {"LOG_CRIT", 2}, {"LOG_ERR", 3},
    {"LOG_WARNING", 4}, {"LOG_NOTICE", 5}, {"LOG_INFO", 6}, {"LOG_DEBUG", 7},
};

static int syslog_level_atoi(const char *str, size_t len) {
  for (size_t i = 0; i < sizeof(zlog_syslog_levels) / sizeof(zlog_syslog_levels[0]); i++) {
    const char *name = zlog_syslog_levels[i].name;
    /* The length test is needed because str does not end at len, and because strncasecmp alone
       would let LOG_E match LOG_EMERG. */
    if (strlen(name) == len && strncasecmp(name, str, len) == 0) {
      return zlog_syslog_levels[i].priority;
    }
  }
  zc_error("wrong syslog level[%.*s]", (int)len, str);
  return -1;
}

/* Makes a long printable with %d: where long has 64 bits, 5000000000 is shown as 2147483647. */
static int zlog_level_clamp(long n) {
  return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
}

zlog_level_t *zlog_level_new(const char *line) {
  zc_assert(line, NULL);

  /* NAME = n [, PRIORITY] */
  const char *name;
  size_t name_len;
  const char *p = zc_scan_assignment(line, &name, &name_len);
  char *number_end = NULL;
  long number = 0;
  if (p) {
    /* strtol leaves number_end at p when it finds no digits, and NULL then marks the syntax error.
       A number too big for a long comes back as LONG_MAX or LONG_MIN and fails the range test. */
    number = strtol(p, &number_end, 10);
    if (number_end == p) number_end = NULL;
  }
  if (!number_end) {
    zc_error("level[%s], syntax wrong", line);
    return NULL;
  }
  if (number < 0 || number > 255) {
    zc_error("l[%d] not in [0,255], wrong", zlog_level_clamp(number));
    return NULL;
  }

  const char *syslog_text = NULL;
  size_t syslog_len = 0;
  p = zc_skip_space(number_end);
  if (*p == ',') {
    syslog_text = zc_skip_space(p + 1);
    while (syslog_text[syslog_len] && !zc_is_space(syslog_text[syslog_len])) {
      syslog_len++;
    }
  }

  zlog_level_t *a_level = calloc(1, sizeof(*a_level));
  if (!a_level) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  a_level->number = (int)number;

  a_level->syslog_level = 7; /* LOG_DEBUG */
  /* Without a comma, or with nothing after it, the length is 0 and the default stands. */
  if (syslog_len > 0) {
    a_level->syslog_level = syslog_level_atoi(syslog_text, syslog_len);
    if (a_level->syslog_level < 0) {
      zc_error("syslog_level_atoi fail");
      zc_error("line[%s]", line);
      zlog_level_del(a_level);
      return NULL;
    }
  }

  if (name_len > sizeof(a_level->name_upper) - 1) {
    zc_error("not enough space for str, str[%.*s] > %d", (int)name_len, name,
             (int)sizeof(a_level->name_upper) - 1);
    zc_error("line[%s]", line);
    zlog_level_del(a_level);
    return NULL;
  }
  for (size_t i = 0; i < name_len; i++) {
    /* The casts keep bytes above 127 from reaching toupper and tolower as negative values, which
       is undefined. The terminators come from calloc. */
    a_level->name_upper[i] = (char)toupper((unsigned char)name[i]);
    a_level->name_lower[i] = (char)tolower((unsigned char)name[i]);
  }
  a_level->name_len = name_len;
  return a_level;
}

void zlog_level_del(zlog_level_t *a_level) {
  zc_assert(a_level, );
  zc_debug("zlog_level_del[%p]", (void *)a_level);
  free(a_level);
}

void zlog_level_profile(zlog_level_t *a_level, int flag) {
  zc_assert(a_level, );
  zc_profile(flag, "---level[%p][%d,%s,%s,%d,%d]---", (void *)a_level, a_level->number,
             a_level->name_upper, a_level->name_lower, (int)a_level->name_len,
             a_level->syslog_level);
}
