#ifndef VORN_LOG_MEMLOG_H
#define VORN_LOG_MEMLOG_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the memory log's two buffers, the older first; 0 or -1. */
typedef int (*zlog_memlog_flush_fn)(void *arg, const char *older, size_t older_len,
                                    const char *newer, size_t newer_len);

/* Keeps `msg` in the process-wide memory log: two 32 KiB buffers, the
 * current one and the one before it, under one lock. A record longer than
 * a buffer keeps its first 32 KiB. With `flush` given, the buffers are then
 * handed to it under the same lock and emptied when it succeeds; a failed
 * flush leaves them for the next one. Returns 0 or -1. */
int zlog_memlog_keep(const char *msg, size_t len, zlog_memlog_flush_fn flush, void *arg);

#ifdef __cplusplus
}
#endif

#endif
