#include "memlog.h"

#include <pthread.h>
#include <string.h>

#include "zc_defs.h"

#define ZLOG_MEMLOG_SIZE 32768

/* Process-wide and independent of any configuration: the records survive
 * reloads and reach the file at the next ERROR record. When the current
 * buffer is full it becomes the previous one; the two swap places. */
static char zlog_memlog_storage[2][ZLOG_MEMLOG_SIZE];
static char *zlog_memlog_buf = zlog_memlog_storage[0];
static size_t zlog_memlog_len;
static char *zlog_memlog_prev_buf = zlog_memlog_storage[1];
static size_t zlog_memlog_prev_len;
static pthread_rwlock_t zlog_memlog_lock = PTHREAD_RWLOCK_INITIALIZER;

static void zlog_memlog_append(const char *msg, size_t len) {
  if (len > ZLOG_MEMLOG_SIZE) len = ZLOG_MEMLOG_SIZE;
  if (len > ZLOG_MEMLOG_SIZE - zlog_memlog_len) {
    char *full = zlog_memlog_buf;
    zlog_memlog_buf = zlog_memlog_prev_buf;
    zlog_memlog_prev_buf = full;
    zlog_memlog_prev_len = zlog_memlog_len;
    zlog_memlog_len = 0;
  }
  memcpy(zlog_memlog_buf + zlog_memlog_len, msg, len);
  zlog_memlog_len += len;
}

int zlog_memlog_keep(const char *msg, size_t len, zlog_memlog_flush_fn flush, void *arg) {
  int rc = pthread_rwlock_wrlock(&zlog_memlog_lock);
  if (rc) {
    zc_error("pthread_rwlock_wrlock fail, rc[%d]", rc);
    return -1;
  }
  zlog_memlog_append(msg, len);
  int rv = 0;
  if (flush) {
    rv = flush(arg, zlog_memlog_prev_buf, zlog_memlog_prev_len, zlog_memlog_buf, zlog_memlog_len);
    if (rv == 0) {
      zlog_memlog_prev_len = 0;
      zlog_memlog_len = 0;
    }
  }
  rc = pthread_rwlock_unlock(&zlog_memlog_lock);
  if (rc) {
    zc_error("pthread_rwlock_unlock fail, rc=[%d]", rc);
    rv = -1;
  }
  return rv;
}
