#include "zlog/zc_util.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "zc_defs.h"
#include "zc_scan.h"

size_t zc_parse_byte_size(char *astring) {
  zc_assert(astring, 0);

  char *w = astring;
  for (const char *r = astring; *r; r++) {
    if (!zc_is_space(*r)) *w++ = *r;
  }
  *w = '\0';

  errno = 0;
  long number = strtol(astring, NULL, 10);
  if (number <= 0) return 0;

  size_t len = (size_t)(w - astring);
  long base = 1000;
  char suffix = astring[len - 1];
  if (suffix == 'B' || suffix == 'b') {
    base = 1024;
    suffix = astring[len - 2];
  }

  long multiplier;
  switch (suffix) {
    case 'K': case 'k': multiplier = base; break;
    case 'M': case 'm': multiplier = base * base; break;
    case 'G': case 'g': multiplier = base * base * base; break;
    default:
      if (suffix < '0' || suffix > '9') {
        zc_error("Wrong suffix parsing size in bytes for string [%s], ignoring suffix",
                 astring);
      }
      multiplier = 1;
      break;
  }
  /* Sizes end up in long fields as well as size_t ones; a count beyond
   * LONG_MAX would turn negative there. */
  if (errno == ERANGE || number > LONG_MAX / multiplier) {
    zc_error("size[%s] too large, not more than %ld allowed", astring, LONG_MAX);
    return 0;
  }
  return (size_t)(number * multiplier);
}

/* Reads decimal digits, saturating far above any usable width. */
static size_t zc_read_width(const char **p, const char *end) {
  size_t value = 0;
  for (; *p < end && **p >= '0' && **p <= '9'; (*p)++) {
    if (value <= MAXLEN_CFG_LINE) value = value * 10 + (size_t)(**p - '0');
  }
  return value;
}

/* Formats `value` as printf's "%<width>s" would, into `out` of
 * MAXLEN_CFG_LINE + 1 bytes. The width text is parsed here rather than
 * handed to printf, so that no width can make the text larger than the
 * room. Returns the length, or -1 after reporting. */
static int zc_format_env_value(const char *ref, const char *width, size_t width_len,
                               const char *value, char *out) {
  const char *w = width;
  const char *w_end = width + width_len;
  int left_adjust = 0;
  for (; w < w_end && (*w == '-' || *w == '0'); w++) {
    if (*w == '-') left_adjust = 1;
  }
  size_t min_width = zc_read_width(&w, w_end);
  size_t value_len = strlen(value);
  if (w < w_end && *w == '.') {
    w++;
    size_t precision = zc_read_width(&w, w_end);
    if (precision < value_len) value_len = precision;
  }
  if (w != w_end) {
    zc_error("in string[%s] wrong width[%.*s]", ref, (int)width_len, width);
    return -1;
  }

  size_t out_len = value_len > min_width ? value_len : min_width;
  if (out_len > MAXLEN_CFG_LINE) {
    zc_error("snprintf fail, errno[%d], evn_value_len[%d]", EOVERFLOW,
             out_len > INT_MAX ? INT_MAX : (int)out_len);
    return -1;
  }
  size_t pad = out_len - value_len;
  char *o = out;
  if (!left_adjust) {
    memset(o, ' ', pad);
    o += pad;
  }
  memcpy(o, value, value_len);
  o += value_len;
  if (left_adjust) memset(o, ' ', pad);
  out[out_len] = '\0';
  return (int)out_len;
}

int zc_str_replace_env(char *str, size_t str_size) {
  zc_assert(str, -1);
  size_t str_len = strlen(str);
  char *p = str;
  while ((p = strchr(p, '%')) != NULL) {
    char *ref = p;
    char *width = ref + 1;
    size_t width_len = strspn(width, ".0123456789-");
    char *q = width + width_len;

    /* A reference cut short by the end of the text is an error; any other
     * '%' is a conversion of a format and is left alone. */
    char *close = NULL;
    if (q[0] == 'E' && q[1] == '(' && q[2] != ')') {
      if (q[2] != '\0') close = strchr(q + 2, ')');
    } else if (q[0] != '\0' && !(q[0] == 'E' && q[1] == '\0')) {
      p = q;
      continue;
    }
    if (!close) {
      zc_error("in string[%s] can't find match )", ref);
      return -1;
    }

    *close = '\0';
    const char *env_value = getenv(q + 2);
    *close = ')';
    char value[MAXLEN_CFG_LINE + 1];
    int value_len = zc_format_env_value(ref, width, width_len, env_value ? env_value : "",
                                        value);
    if (value_len < 0) return -1;

    size_t ref_len = (size_t)(close + 1 - ref);
    size_t new_len = str_len - ref_len + (size_t)value_len;
    if (new_len + 1 > str_size) {
      zc_error("repalce env_value[%s] cause overlap", value);
      return -1;
    }
    memmove(ref + value_len, close + 1, str_len - (size_t)(close + 1 - str) + 1);
    memcpy(ref, value, (size_t)value_len);
    str_len = new_len;
    p = ref + value_len;
  }
  return 0;
}
