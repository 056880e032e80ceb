#ifndef VORN_LOG_THREAD_H
#define VORN_LOG_THREAD_H

#include <pthread.h>
#include <stddef.h>

#include "buf.h"
#include "event.h"
#include "mdc.h"
#include "vorn/export.h"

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

zlog_thread_t *zlog_thread_new(int init_version, size_t buf_size_min, size_t buf_size_max,
                               int time_cache_count);
void zlog_thread_del(zlog_thread_t *a_thread);
void zlog_thread_profile(zlog_thread_t *a_thread, int flag);

int zlog_thread_rebuild_msg_buf(zlog_thread_t *a_thread, size_t buf_size_min,
                                size_t buf_size_max);
int zlog_thread_rebuild_event(zlog_thread_t *a_thread, int time_cache_count);

/* The thread-specific key that holds the thread objects, whether it exists,
 * and how many objects hang on it. They change under a lock of their own
 * (thread.c); read them only through the functions below. */
extern pthread_key_t zlog_thread_key;
extern int zlog_thread_key_exist;
extern int zlog_thread_buf_count;

/* The calling thread's object, made or rebuilt for the current
 * configuration (`zlog_env_conf`, `zlog_env_init_version`); the caller holds
 * the library lock for reading. None after reporting the cause. */
zlog_thread_t *zlog_fetch_thread(void);
/* The calling thread's object as it is, without making or rebuilding it;
 * `*key_exist` tells whether the key exists at all. */
zlog_thread_t *zlog_thread_lookup(int *key_exist);

/* The first initialisation's share: make the key (count 0) unless it
 * exists. Returns 0 or pthread_key_create's error number. */
int zlog_thread_key_setup(void);
/* The inner teardown's share: delete the key when no object is left. */
void zlog_thread_key_teardown(void);
/* The key's destructor, run when a thread with an object ends. */
VORN_EXPORT void zlog_thread_clean(void *a_thread);
/* The exit handler: releases the calling thread's object and deletes the
 * key, so that no destructor of this library outlives its unloading. */
void zlog_clean_rest_thread(void);

#ifdef __cplusplus
}
#endif

#endif
