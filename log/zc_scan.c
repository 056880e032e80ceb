/*
 * Scans text in place by moving a pointer, so names come back as a position and a length in the
 * caller's line, without a copy or terminator.
 */
#include "zc_scan.h"

#include <string.h>

/* The terminator needs its own test: strchr also finds the '\0' that ends its string, and
   zc_skip_space would run past the end. */
int zc_is_space(char c) { return c != '\0' && strchr(" \t\n\v\f\r", c) != NULL; }

const char *zc_skip_space(const char *p) {
  while (zc_is_space(*p)) p++;
  return p;
}

const char *zc_scan_assignment(const char *line, const char **name, size_t *name_len) {
  const char *p = zc_skip_space(line);
  *name = p;
  while (*p && *p != '=' && *p != ' ' && *p != '\t') p++;
  *name_len = (size_t)(p - *name);
  p = zc_skip_space(p);
  /* "a = b" yields the name "a" and returns "b"; "a b = c" fails because "b" stands where '=' is
     expected. */
  if (*name_len == 0 || *p != '=') return NULL;
  return zc_skip_space(p + 1);
}
