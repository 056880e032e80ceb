#ifndef VORN_LOG_ZC_SCAN_H
#define VORN_LOG_ZC_SCAN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bounded scanning shared by the line parsers, in place of scanf into
 * fixed buffers. White space is that of the C locale, as a scanf directive
 * skips it. */
int zc_is_space(char c);
const char *zc_skip_space(const char *p);

/* Reads the "NAME =" that starts a definition line: white space, a name
 * running to '=', blank or tab, white space, '=' and white space. Sets
 * `*name` and `*name_len` and returns what follows, or none when the line
 * has no name or no '='. */
const char *zc_scan_assignment(const char *line, const char **name, size_t *name_len);

#ifdef __cplusplus
}
#endif

#endif
