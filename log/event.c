/*
 * Holds the data of one log record for the thread that creates it. Creation does the work that
 * need not be repeated: it reads the host name, writes the thread id as text and allocates the
 * time caches. Each logging call then refills the same object through one of two setters, for a
 * formatted message or for a block of bytes to dump. The setters store pointers and do not copy
 * text or data.
 */
#include "zlog/event.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zc_defs.h"

zlog_event_t *zlog_event_new(int time_cache_count) {
  /* Zero is a valid count and leaves time_caches NULL; a negative one is refused before it could
     turn into a huge size. */
  zc_assert(time_cache_count >= 0, NULL);
  zlog_event_t *a_event = calloc(1, sizeof(*a_event));
  if (!a_event) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  if (time_cache_count > 0) {
    a_event->time_caches = calloc((size_t)time_cache_count, sizeof(zlog_time_cache_t));
    if (!a_event->time_caches) {
      zc_error("calloc fail, errno[%d]", errno);
      free(a_event);
      return NULL;
    }
  }
  a_event->time_cache_count = time_cache_count;

  /* The last byte stays NUL even when the name is cut. */
  if (gethostname(a_event->host_name, sizeof(a_event->host_name) - 1)) {
    zc_error("gethostname fail, errno[%d]", errno);
    zlog_event_del(a_event);
    return NULL;
  }
  a_event->host_name_len = strlen(a_event->host_name);

  /* The id is that of the calling thread, so the event has to be created by the thread that will
     log with it. */
  a_event->tid = pthread_self();
  unsigned long tid = (unsigned long)a_event->tid;
  a_event->tid_str_len =
      (size_t)snprintf(a_event->tid_str, sizeof(a_event->tid_str), "%lu", tid);
  /* Only the low 32 bits are written: a thread id of 0x7f12345678 becomes "0x12345678", while the
     decimal text keeps the whole value. */
  a_event->tid_hex_str_len = (size_t)snprintf(a_event->tid_hex_str, sizeof(a_event->tid_hex_str),
                                              "0x%x", (unsigned int)(tid & 0xffffffffUL));
  return a_event;
}

void zlog_event_del(zlog_event_t *a_event) {
  zc_assert(a_event, );
  /* Freeing a NULL pointer does nothing, so an event without time caches needs no test. */
  free(a_event->time_caches);
  zc_debug("zlog_event_del[%p]", (void *)a_event);
  free(a_event);
}

/* Passing NULL to a %s conversion is undefined, and an event that has not been filled yet still
   has NULL text pointers. */
static const char *zlog_event_text(const char *text) { return text ? text : "(null)"; }

void zlog_event_profile(zlog_event_t *a_event, int flag) {
  zc_assert(a_event, );
  /* File and function names are printed by their stored lengths. When the pointer is NULL the
     length is 6, just enough for the text "(null)". */
  zc_profile(flag, "---event[%p][%s,%s][%.*s(%ld),%.*s(%ld),%ld,%d][%p,%s][%ld,%ld][%ld,%ld][%d]---",
             (void *)a_event, zlog_event_text(a_event->category_name), a_event->host_name,
             a_event->file ? (int)a_event->file_len : 6, zlog_event_text(a_event->file),
             (long)a_event->file_len, a_event->func ? (int)a_event->func_len : 6,
             zlog_event_text(a_event->func), (long)a_event->func_len, a_event->line,
             a_event->level, a_event->data, zlog_event_text(a_event->format),
             (long)a_event->stamp.tv_sec, (long)a_event->stamp.tv_usec, (long)a_event->pid,
             (long)(unsigned long)a_event->tid, a_event->time_cache_count);
}

/* Clearing the stamp and the pid makes the first conversion of the new
 * record read the clock and the process id once for every rule. */
static void zlog_event_set_common(zlog_event_t *a_event, const char *category_name,
                                  size_t category_name_len, const char *file, size_t file_len,
                                  const char *func, size_t func_len, long line, int level,
                                  zlog_event_kind_t kind) {
  /* The strings stay the caller's and must remain valid until the rules have written the record. */
  a_event->category_name = category_name;
  a_event->category_name_len = category_name_len;
  a_event->file = file;
  a_event->file_len = file_len;
  a_event->func = func;
  a_event->func_len = func_len;
  a_event->line = line;
  a_event->level = level;
  /* The kind tells which pair belongs to this record, format and arguments or data and its length;
     the setters do not clear the other pair. */
  a_event->kind = kind;
  a_event->stamp.tv_sec = 0;
  a_event->pid = 0;
}

void zlog_event_set_fmt(zlog_event_t *a_event, const char *category_name,
                        size_t category_name_len, const char *file, size_t file_len,
                        const char *func, size_t func_len, long line, int level,
                        const char *format, va_list args) {
  zlog_event_set_common(a_event, category_name, category_name_len, file, file_len, func,
                        func_len, line, level, ZLOG_FMT);
  a_event->format = format;
  /* The copy is only read, through further copies, while the logging call
   * runs; on the ABIs this library targets a copied list needs no va_end. */
  va_copy(a_event->args, args);
}

void zlog_event_set_hex(zlog_event_t *a_event, const char *category_name,
                        size_t category_name_len, const char *file, size_t file_len,
                        const char *func, size_t func_len, long line, int level,
                        const void *data, size_t data_len) {
  zlog_event_set_common(a_event, category_name, category_name_len, file, file_len, func,
                        func_len, line, level, ZLOG_HEX);
  /* The bytes are not copied, so the caller must keep them unchanged until output is done. The
     length is needed because they may contain zeros. */
  a_event->data = data;
  a_event->data_len = data_len;
}
