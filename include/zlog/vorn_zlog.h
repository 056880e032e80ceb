#ifndef VORN_ZLOG_VORN_ZLOG_H
#define VORN_ZLOG_VORN_ZLOG_H

#include "vorn/export.h"
#include "zlog/zlog.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the wrapper. */
#define VORN_LOG_OK 0
#define VORN_LOG_E_INIT 0x6002     /* initialisation or category lookup failed */
#define VORN_LOG_E_NOMEM 0x6004    /* no memory for a record's text */
#define VORN_LOG_E_TYPE 0x6005     /* level selector above 4 */
#define VORN_LOG_E_NOT_INIT 0x6006 /* not initialised */
#define VORN_LOG_E_NO_CONF 0x6007  /* no usable configuration file */

/* Level selectors, most severe first. */
#define VORN_LOG_TYPE_FATAL 0
#define VORN_LOG_TYPE_ERROR 1
#define VORN_LOG_TYPE_WARN 2
#define VORN_LOG_TYPE_INFO 3
#define VORN_LOG_TYPE_DEBUG 4

/* The category "vorn_category" while the wrapper is initialised, else null. */
VORN_EXPORT extern zlog_category_t *g_ptr_vorn_category;

/* Initialises the library from `config_path`, or from the file named by
 * VORN_LOG_CONF_PATH when `config_path` is not a usable file. Once
 * initialised, further initialisations return VORN_LOG_OK and change
 * nothing. */
VORN_EXPORT int vorn_log_init_ex(const char *config_path);
/* vorn_log_init_ex("vornlog.conf"). */
VORN_EXPORT int vorn_log_init(void);
/* Initialises the memory-log mode: records of selector `type` and more
 * severe are kept in memory and appended to `log_path` at each ERROR. */
VORN_EXPORT int vorn_log_init_memory_log(int type, const char *log_path);
VORN_EXPORT void vorn_log_fini(void);

/* One printf-style record at selector `type`. */
VORN_EXPORT int TRACE(int type, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* One record dumping `len` bytes of `data` in hexadecimal. */
VORN_EXPORT int TRACE_BINARY(int type, const void *data, int len);

#ifdef __cplusplus
}
#endif

#endif
