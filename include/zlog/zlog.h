#ifndef VORN_ZLOG_ZLOG_H
#define VORN_ZLOG_ZLOG_H

#include <stdarg.h>
#include <stddef.h>

#include "vorn/export.h"
#include "zlog/user_output.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A category handle; valid from its lookup until zlog_fini, across reloads. */
typedef struct zlog_category_s zlog_category_t;

/* Lifecycle. Results are 0 or -1. A null or empty `confpath` means the file
 * named by VORN_LOG_CONF_PATH, or the built-in defaults when it is unset. */
VORN_EXPORT int zlog_init(const char *confpath);
/* As zlog_init, then makes `cname` the category of the dzlog family. */
VORN_EXPORT int dzlog_init(const char *confpath, const char *cname);
/* Configures one rule that sends the category "vorn_category" at
 * `level_name` and above to the memory log kept for `log_path`. */
VORN_EXPORT int zlog_init_memory_log(const char *level_name, const char *log_path);
/* Replaces the configuration; null means the current file. On failure the
 * old configuration stays in force. */
VORN_EXPORT int zlog_reload(const char *confpath);
VORN_EXPORT void zlog_fini(void);

/* The category `cname`, made when new; null on failure. */
VORN_EXPORT zlog_category_t *zlog_get_category(const char *cname);
VORN_EXPORT int dzlog_set_category(const char *cname);
/* Registers (or replaces) the user-defined output that rules name "$rname".
 * The output runs inside a logging call and must not call the library. */
VORN_EXPORT int zlog_set_record(const char *rname, zlog_record_fn record_output);
/* Dumps the whole state on the self-diagnostic channel at warning level. */
VORN_EXPORT void zlog_profile(void);

/* One record at `level` (0..255) from the call site `file`:`line` in `func`.
 * The d-forms write through the category set by dzlog_init or
 * dzlog_set_category; the h-forms dump `buflen` bytes of `buf` in hex. */
VORN_EXPORT void zlog(zlog_category_t *category, const char *file, size_t filelen,
                      const char *func, size_t funclen, long line, int level,
                      const char *format, ...) __attribute__((format(printf, 8, 9)));
VORN_EXPORT void vzlog(zlog_category_t *category, const char *file, size_t filelen,
                       const char *func, size_t funclen, long line, int level,
                       const char *format, va_list args) __attribute__((format(printf, 8, 0)));
VORN_EXPORT void hzlog(zlog_category_t *category, const char *file, size_t filelen,
                       const char *func, size_t funclen, long line, int level, const void *buf,
                       size_t buflen);
VORN_EXPORT void dzlog(const char *file, size_t filelen, const char *func, size_t funclen,
                       long line, int level, const char *format, ...)
    __attribute__((format(printf, 7, 8)));
VORN_EXPORT void vdzlog(const char *file, size_t filelen, const char *func, size_t funclen,
                        long line, int level, const char *format, va_list args)
    __attribute__((format(printf, 7, 0)));
VORN_EXPORT void hdzlog(const char *file, size_t filelen, const char *func, size_t funclen,
                        long line, int level, const void *buf, size_t buflen);

/* The calling thread's mapped diagnostic context, printed by %M(key). */
VORN_EXPORT int zlog_put_mdc(const char *key, const char *value);
VORN_EXPORT char *zlog_get_mdc(const char *key);
VORN_EXPORT void zlog_remove_mdc(const char *key);
VORN_EXPORT void zlog_clean_mdc(void);

#ifdef __cplusplus
}
#endif

#endif
