/*
 * Keeps one logging object per thread, holding its key-value map, its event and its buffers, on a
 * pthread key. zlog_fetch_thread is the way in: it finds the calling thread's object or creates
 * it, and rebuilds the parts that depend on the configuration when the version has moved on. A
 * count of attached objects, changed under the key lock together with the key, decides when the
 * key can be deleted. Objects go away through the key's destructor when a thread ends, or through
 * zlog_clean_rest_thread for the calling thread.
 */
#include "thread.h"

#include <errno.h>
#include <stdlib.h>

#include "zc_defs.h"
#include "zlog_env.h"

/* Meaningful only while zlog_thread_key_exist is set; after deletion the old value stays here. */
pthread_key_t zlog_thread_key;
int zlog_thread_key_exist;
/* Counts the objects attached to the key, not their buffers. */
int zlog_thread_buf_count;

/* Guards every change of the key state; the innermost lock, taken with or
 * without the library lock. The key and its flag are also read without it
 * (a thread looking up its own object), so they are written atomically. */
static pthread_mutex_t zlog_thread_key_lock = PTHREAD_MUTEX_INITIALIZER;

static const char zlog_thread_truncate_str[] = "...\n";

zlog_thread_t *zlog_thread_new(int init_version, size_t buf_size_min, size_t buf_size_max,
                               int time_cache_count) {
  /* Zeroed memory lets zlog_thread_del tell which parts were made when a later step fails. */
  zlog_thread_t *a_thread = calloc(1, sizeof(*a_thread));
  if (!a_thread) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  a_thread->init_version = init_version;

  a_thread->mdc = zlog_mdc_new();
  if (!a_thread->mdc) {
    zc_error("zlog_mdc_new fail");
    goto err;
  }
  a_thread->event = zlog_event_new(time_cache_count);
  if (!a_thread->event) {
    zc_error("zlog_event_new fail");
    goto err;
  }
  /* Path buffers have a fixed size that no configuration changes, so a rebuild leaves them alone. */
  a_thread->pre_path_buf = zlog_buf_new(MAXLEN_PATH + 1, MAXLEN_PATH + 1, NULL);
  a_thread->path_buf = zlog_buf_new(MAXLEN_PATH + 1, MAXLEN_PATH + 1, NULL);
  a_thread->archive_path_buf = zlog_buf_new(MAXLEN_PATH + 1, MAXLEN_PATH + 1, NULL);
  a_thread->pre_msg_buf = zlog_buf_new(buf_size_min, buf_size_max, zlog_thread_truncate_str);
  a_thread->msg_buf = zlog_buf_new(buf_size_min, buf_size_max, zlog_thread_truncate_str);
  if (!a_thread->pre_path_buf || !a_thread->path_buf || !a_thread->archive_path_buf ||
      !a_thread->pre_msg_buf || !a_thread->msg_buf) {
    zc_error("zlog_buf_new fail");
    goto err;
  }
  return a_thread;

err:
  zlog_thread_del(a_thread);
  return NULL;
}

void zlog_thread_del(zlog_thread_t *a_thread) {
  zc_assert(a_thread, );
  if (a_thread->mdc) zlog_mdc_del(a_thread->mdc);
  if (a_thread->event) zlog_event_del(a_thread->event);
  zlog_buf_t *bufs[] = {a_thread->pre_path_buf, a_thread->path_buf, a_thread->archive_path_buf,
                        a_thread->pre_msg_buf, a_thread->msg_buf};
  for (size_t i = 0; i < sizeof(bufs) / sizeof(bufs[0]); i++) {
    /* A partly built object from zlog_thread_new has null entries here. */
    if (bufs[i]) zlog_buf_del(bufs[i]);
  }
  zc_debug("zlog_thread_del[%p]", (void *)a_thread);
  free(a_thread);
}

void zlog_thread_profile(zlog_thread_t *a_thread, int flag) {
  zc_assert(a_thread, );
  zc_profile(flag, "--thread[%p][%p][%p][%p,%p,%p,%p,%p]--", (void *)a_thread,
             (void *)a_thread->mdc, (void *)a_thread->event, (void *)a_thread->pre_path_buf,
             (void *)a_thread->path_buf, (void *)a_thread->archive_path_buf,
             (void *)a_thread->pre_msg_buf, (void *)a_thread->msg_buf);
  zlog_mdc_profile(a_thread->mdc, flag);
  zlog_event_profile(a_thread->event, flag);
  zlog_buf_profile(a_thread->pre_path_buf, flag);
  zlog_buf_profile(a_thread->path_buf, flag);
  zlog_buf_profile(a_thread->archive_path_buf, flag);
  zlog_buf_profile(a_thread->pre_msg_buf, flag);
  zlog_buf_profile(a_thread->msg_buf, flag);
}

int zlog_thread_rebuild_msg_buf(zlog_thread_t *a_thread, size_t buf_size_min,
                                size_t buf_size_max) {
  zc_assert(a_thread, -1);
  /* Checking msg_buf is enough, because both message buffers are made and replaced as a pair with
     the same sizes. */
  if (a_thread->msg_buf->size_min == buf_size_min &&
      a_thread->msg_buf->size_max == buf_size_max) {
    zc_debug("buf size not changed, no need rebuild");
    return 0;
  }
  /* Both new buffers are made before the old ones are deleted, so a failure leaves the object with
     a working pair. */
  zlog_buf_t *pre_msg_buf = zlog_buf_new(buf_size_min, buf_size_max, zlog_thread_truncate_str);
  zlog_buf_t *msg_buf = zlog_buf_new(buf_size_min, buf_size_max, zlog_thread_truncate_str);
  if (!pre_msg_buf || !msg_buf) {
    zc_error("zlog_buf_new fail");
    if (pre_msg_buf) zlog_buf_del(pre_msg_buf);
    if (msg_buf) zlog_buf_del(msg_buf);
    return -1;
  }
  zlog_buf_del(a_thread->pre_msg_buf);
  zlog_buf_del(a_thread->msg_buf);
  a_thread->pre_msg_buf = pre_msg_buf;
  a_thread->msg_buf = msg_buf;
  return 0;
}

int zlog_thread_rebuild_event(zlog_thread_t *a_thread, int time_cache_count) {
  zc_assert(a_thread, -1);
  /* Done even for an unchanged count. Cached times are matched by slot and second, not by format,
     so an old event could print text in the previous configuration's format. */
  zlog_event_t *event = zlog_event_new(time_cache_count);
  if (!event) {
    zc_error("zlog_event_new fail");
    return -1;
  }
  zlog_event_del(a_thread->event);
  a_thread->event = event;
  return 0;
}

static int zlog_thread_key_exists(void) {
  /* The acquire load pairs with the release store in zlog_thread_key_create_locked: a thread that
     sees the flag set also sees the key stored before it. This is why the key itself can be read
     relaxed. */
  return __atomic_load_n(&zlog_thread_key_exist, __ATOMIC_ACQUIRE);
}

static pthread_key_t zlog_thread_key_value(void) {
  return __atomic_load_n(&zlog_thread_key, __ATOMIC_RELAXED);
}

/* pthreads sets the thread's value to NULL before calling this, so the freed object is not left on
   the key. */
static void zlog_thread_key_destructor(void *a_thread) { zlog_thread_clean(a_thread); }

/* With the key lock held. */
static int zlog_thread_key_create_locked(void) {
  pthread_key_t key;
  int rc = pthread_key_create(&key, zlog_thread_key_destructor);
  if (rc) return rc;
  /* The key has to be stored before the flag, or a reader could see the flag and use an old key. */
  __atomic_store_n(&zlog_thread_key, key, __ATOMIC_RELAXED);
  __atomic_store_n(&zlog_thread_key_exist, 1, __ATOMIC_RELEASE);
  return 0;
}

/* With the key lock held: deletes the key once no object hangs on it. */
static void zlog_thread_key_delete_unused_locked(const char *who) {
  /* pthread_key_delete runs no destructors, so deleting the key while objects are attached would
     leak them when their threads end. */
  if (!zlog_thread_key_exist || zlog_thread_buf_count != 0) return;
  zc_debug("%s(pthread_key_delete: 0x%08x)", who, (unsigned int)zlog_thread_key);
  pthread_key_delete(zlog_thread_key);
  __atomic_store_n(&zlog_thread_key_exist, 0, __ATOMIC_RELEASE);
}

int zlog_thread_key_setup(void) {
  pthread_mutex_lock(&zlog_thread_key_lock);
  int rc = 0;
  if (!zlog_thread_key_exist) {
    rc = zlog_thread_key_create_locked();
    if (rc == 0) zlog_thread_buf_count = 0;
  }
  pthread_mutex_unlock(&zlog_thread_key_lock);
  return rc;
}

void zlog_thread_key_teardown(void) {
  pthread_mutex_lock(&zlog_thread_key_lock);
  zc_debug("zlog_fini_inner(zlog_thread_key_exist: %d; zlog_thread_buf_count: %d)",
           zlog_thread_key_exist, zlog_thread_buf_count);
  zlog_thread_key_delete_unused_locked("zlog_fini_inner");
  pthread_mutex_unlock(&zlog_thread_key_lock);
}

/* Takes the key lock itself, which is not recursive, so it must not be called with that lock held.
   The last object to go takes the key with it, and zlog_thread_attach_new makes a new one if
   needed. */
int zlog_thread_clean(zlog_thread_t *a_thread) {
  zc_assert(a_thread, -1);
  zlog_thread_del(a_thread);
  pthread_mutex_lock(&zlog_thread_key_lock);
  if (zlog_thread_buf_count > 0) zlog_thread_buf_count--;
  zc_debug("zlog_thread_clean(zlog_thread_buf_count: %d)", zlog_thread_buf_count);
  zlog_thread_key_delete_unused_locked("zlog_thread_clean");
  pthread_mutex_unlock(&zlog_thread_key_lock);
  return 0;
}

void zlog_clean_rest_thread(void) {
  zc_debug("zlog_clean_rest_thread");
  /* Finds only the calling thread's object; pthreads gives no access to the values of other
     threads. */
  zlog_thread_t *a_thread = zlog_thread_lookup(NULL);
  if (a_thread) zlog_thread_del(a_thread);

  pthread_mutex_lock(&zlog_thread_key_lock);
  if (a_thread) {
    /* The object is already freed, so its pointer must not stay on the key. */
    pthread_setspecific(zlog_thread_key, NULL);
    if (zlog_thread_buf_count > 0) zlog_thread_buf_count--;
  }
  zc_debug("zlog_clean_rest_thread: zlog_thread_key(%d)-zlog_thread_buf_count(%d)",
           (int)zlog_thread_key, zlog_thread_buf_count);
  /* This runs at exit and when the library is unloaded. A key left behind
   * would run a destructor in unmapped code when another thread ends, so
   * the objects of threads still alive are abandoned instead. */
  if (zlog_thread_key_exist && zlog_thread_buf_count > 0) {
    zc_warn("zlog_clean_rest_thread: %d objects of other threads abandoned",
            zlog_thread_buf_count);
    /* Zeroing the count is what lets the key be deleted below. With three attached objects, the
       caller's own brings the count to 2, those two are abandoned, and the key goes. */
    zlog_thread_buf_count = 0;
  }
  zlog_thread_key_delete_unused_locked("zlog_clean_rest_thread");
  pthread_mutex_unlock(&zlog_thread_key_lock);
}

/* NULL means either that there is no key or that this thread has no object yet; key_exist, which
   may be NULL, tells the two apart. */
zlog_thread_t *zlog_thread_lookup(int *key_exist) {
  int exist = zlog_thread_key_exists();
  if (key_exist) *key_exist = exist;
  return exist ? pthread_getspecific(zlog_thread_key_value()) : NULL;
}

/* Makes the calling thread's object and hangs it on the key, making the key
 * first when it is gone. */
static zlog_thread_t *zlog_thread_attach_new(const zlog_conf_t *conf) {
  zlog_thread_t *a_thread = zlog_thread_new(zlog_env_init_version, conf->buf_size_min,
                                            conf->buf_size_max, conf->time_cache_count);
  if (!a_thread) {
    zc_error("zlog_thread_new fail");
    return NULL;
  }

  /* Held from the key check until the count is raised. Otherwise another thread's cleanup could
     see a count of 0 and delete the key between the check and the attachment. */
  pthread_mutex_lock(&zlog_thread_key_lock);
  int created = !zlog_thread_key_exist;
  int rc = created ? zlog_thread_key_create_locked() : 0;
  if (rc) {
    pthread_mutex_unlock(&zlog_thread_key_lock);
    zc_error("pthread_key_create fail, rd[%d]", rc);
    /* Not yet attached or counted, so the object is deleted directly; zlog_thread_clean would
       lower the count for an object never added. */
    zlog_thread_del(a_thread);
    return NULL;
  }
  rc = pthread_setspecific(zlog_thread_key, a_thread);
  if (rc) {
    pthread_mutex_unlock(&zlog_thread_key_lock);
    zlog_thread_del(a_thread);
    zc_error("pthread_setspecific fail, rd[%d]", rc);
    return NULL;
  }
  int count = ++zlog_thread_buf_count;
  /* Copied under the lock so that the message after unlocking does not read shared state. */
  pthread_key_t key = zlog_thread_key;
  pthread_mutex_unlock(&zlog_thread_key_lock);

  if (created) zc_debug("zlog_fetch_thread(zlog_thread_key: 0x%08x)", (unsigned int)key);
  zc_debug("zlog_fetch_thread(zlog_thread_buf_count: %d)", count);
  return a_thread;
}

zlog_thread_t *zlog_fetch_thread(void) {
  zc_assert(zlog_env_conf, NULL);
  const zlog_conf_t *conf = zlog_env_conf;
  zlog_thread_t *a_thread = zlog_thread_lookup(NULL);
  if (!a_thread) {
    a_thread = zlog_thread_attach_new(conf);
    if (!a_thread) return NULL;
  }
  /* Only the message buffers and the event follow the configuration; the map is kept, so a
     thread's keys survive a reload. */
  if (a_thread->init_version != zlog_env_init_version) {
    int rc = zlog_thread_rebuild_msg_buf(a_thread, conf->buf_size_min, conf->buf_size_max);
    if (rc == 0) rc = zlog_thread_rebuild_event(a_thread, conf->time_cache_count);
    if (rc) {
      zc_error("zlog_thread_resize_msg_buf fail, rd[%d]", rc);
      return NULL;
    }
    /* Set only after both rebuilds succeed, so a failure is retried on the next call. Buffers
       already replaced then match in size and are skipped. */
    a_thread->init_version = zlog_env_init_version;
  }
  return a_thread;
}
