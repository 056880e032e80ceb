#ifndef VORN_ZLOG_ZC_UTIL_H
#define VORN_ZLOG_ZC_UTIL_H

#include <stddef.h>

#include "vorn/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads a byte count such as "10MB" (k, m, g: powers of 1000; kb, mb, gb:
 * powers of 1024). White space is removed from `astring` in place. A text
 * that is not a positive number, or a count above LONG_MAX, gives 0. */
VORN_EXPORT size_t zc_parse_byte_size(char *astring);

/* Replaces every %E(NAME) reference in `str`, optionally with a printf-like
 * width between '%' and 'E', by the value of the environment variable NAME
 * (empty when unset). `str_size` is the size of the storage holding `str`.
 * Returns 0, or -1 after reporting the cause. */
VORN_EXPORT int zc_str_replace_env(char *str, size_t str_size);

#ifdef __cplusplus
}
#endif

#endif
