#ifndef VORN_LOG_THREAD_H
#define VORN_LOG_THREAD_H

/* What the library's own files share about thread objects beyond the
 * public header: the thread-specific key and the calling thread's object. */

#include <pthread.h>

#include "zlog/thread.h"

#ifdef __cplusplus
extern "C" {
#endif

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
/* The exit handler: releases the calling thread's object and deletes the
 * key, so that no destructor of this library outlives its unloading. */
void zlog_clean_rest_thread(void);

#ifdef __cplusplus
}
#endif

#endif
