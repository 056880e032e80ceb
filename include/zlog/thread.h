#ifndef VORN_ZLOG_THREAD_H
#define VORN_ZLOG_THREAD_H

#include <stddef.h>

#include "vorn/export.h"
#include "zlog/buf.h"
#include "zlog/event.h"
#include "zlog/mdc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Everything one thread needs to render records without allocating: its
 * event, its mapped diagnostic context and five text buffers. Only its own
 * thread touches it. */
typedef struct zlog_thread_s {
  int init_version; /* configuration generation it was built for */
  zlog_mdc_t *mdc;
  zlog_event_t *event;

  zlog_buf_t *pre_path_buf;
  zlog_buf_t *path_buf;
  zlog_buf_t *archive_path_buf;
  zlog_buf_t *pre_msg_buf;
  zlog_buf_t *msg_buf;
} zlog_thread_t;

VORN_EXPORT zlog_thread_t *zlog_thread_new(int init_version, size_t buf_size_min,
                                           size_t buf_size_max, int time_cache_count);
VORN_EXPORT void zlog_thread_del(zlog_thread_t *a_thread);
VORN_EXPORT void zlog_thread_profile(zlog_thread_t *a_thread, int flag);

VORN_EXPORT int zlog_thread_rebuild_msg_buf(zlog_thread_t *a_thread, size_t buf_size_min,
                                            size_t buf_size_max);
VORN_EXPORT int zlog_thread_rebuild_event(zlog_thread_t *a_thread, int time_cache_count);

/* The destructor of the thread-specific key that holds the thread objects,
 * run when a thread with an object ends: releases the object and, with the
 * last one, the key. Returns 0, or -1 for a null object. */
VORN_EXPORT int zlog_thread_clean(zlog_thread_t *a_thread);

#ifdef __cplusplus
}
#endif

#endif
