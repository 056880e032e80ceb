#ifndef VORN_ZLOG_ZC_PROFILE_H
#define VORN_ZLOG_ZC_PROFILE_H

#include "vorn/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Report levels of the self-diagnostic channel. Debug lines go to the file
 * named by ZLOG_PROFILE_DEBUG, warnings and errors to ZLOG_PROFILE_ERROR. */
enum { ZC_DEBUG = 0, ZC_WARN = 1, ZC_ERROR = 2 };

/* Appends one line "<time> <LEVEL> (<pid>:<file>:<line>) <message>" to the
 * file of `level`. Returns 0, also when that file is not configured, and -1
 * when the file cannot be opened. */
VORN_EXPORT int zc_profile_inner(int level, const char *file, long line,
                                 const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#endif
