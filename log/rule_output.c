#include "rule_output.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "memlog.h"
#include "thread.h"
#include "zc_defs.h"
#include "zlog/format.h"
#include "zlog/level_list.h"
#include "zlog/rotater.h"
#include "zlog/spec.h"
#include "zlog_env.h"

/* The level whose records flush the memory log; FATAL does not. */
#define ZLOG_MEMLOG_FLUSH_LEVEL 100

static size_t zlog_rule_msg_len(const zlog_thread_t *a_thread) {
  return (size_t)(a_thread->msg_buf->tail - a_thread->msg_buf->start);
}

/* The message NUL-terminated in place; the byte at tail is always free. */
static char *zlog_rule_msg_text(zlog_thread_t *a_thread) {
  *a_thread->msg_buf->tail = '\0';
  return a_thread->msg_buf->start;
}

static int zlog_rule_render_msg(zlog_rule_t *a_rule, zlog_thread_t *a_thread,
                                const char *failure) {
  if (zlog_format_gen_msg(a_rule->format, a_thread)) {
    zc_error("%s", failure);
    return -1;
  }
  return 0;
}

/* Renders a rule's path specs into the thread's path or archive-path
 * buffer; NULL when a spec fails. */
static char *zlog_rule_render_path(zc_arraylist_t *specs, zlog_thread_t *a_thread, int archive) {
  zlog_buf_t *buf = archive ? a_thread->archive_path_buf : a_thread->path_buf;
  buf->tail = buf->start;
  for (int i = 0; i < specs->len; i++) {
    zlog_spec_t *a_spec = specs->array[i];
    if ((archive ? a_spec->gen_archive_path : a_spec->gen_path)(a_spec, a_thread)) {
      zc_error("zlog_spec_gen_path fail");
      return NULL;
    }
  }
  *buf->tail = '\0';
  return buf->start;
}

static int zlog_rule_write(int fd, const char *text, size_t len) {
  ssize_t nwrite = write(fd, text, len);
  if (nwrite < 0) {
    zc_error("write fail, errno[%d]", errno);
    return -1;
  }
  if ((size_t)nwrite != len) {
    zc_error("write fail, only %ld of %ld bytes written", (long)nwrite, (long)len);
    return -1;
  }
  return 0;
}

static int zlog_rule_write_msg(int fd, zlog_thread_t *a_thread) {
  return zlog_rule_write(fd, a_thread->msg_buf->start, zlog_rule_msg_len(a_thread));
}

int zlog_rule_open(zlog_rule_t *a_rule, const char *path) {
  /* Another user may have planted a symbolic link or a FIFO at the path in
   * a shared folder: the link is not followed, and the FIFO fails the open
   * instead of blocking it until someone reads. O_NONBLOCK changes nothing
   * for a regular file. */
  int flags =
      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | a_rule->open_flags;
  int fd = open(path, flags, (mode_t)a_rule->file_perms);
  if (fd < 0 && errno == ENOENT) {
    auto_create_dir(path);
    fd = open(path, flags, (mode_t)a_rule->file_perms);
  }
  if (fd < 0) zc_error("open file[%s] fail, errno[%d]", path, errno);
  return fd;
}

/* Threads share the count; whichever brings it to the period resets it. */
static void zlog_rule_pace_fsync(zlog_rule_t *a_rule, int fd) {
  if (a_rule->fsync_period == 0) return;
  size_t count = __atomic_add_fetch(&a_rule->fsync_count, 1, __ATOMIC_RELAXED);
  if (count < a_rule->fsync_period) return;
  if (!__atomic_compare_exchange_n(&a_rule->fsync_count, &count, 0, 0, __ATOMIC_RELAXED,
                                   __ATOMIC_RELAXED)) {
    return;
  }
  if (fsync(fd)) zc_error("fsync[%d] fail, errno[%d]", fd, errno);
}

/* Appends the message to `path`, opened for this record alone so that
 * renames by rotation and by other programs are followed. */
static int zlog_rule_append(zlog_rule_t *a_rule, zlog_thread_t *a_thread, const char *path,
                            const char *close_failure) {
  int fd = zlog_rule_open(a_rule, path);
  if (fd < 0) return -1;
  if (zlog_rule_write_msg(fd, a_thread)) {
    close(fd);
    return -1;
  }
  zlog_rule_pace_fsync(a_rule, fd);
  if (close(fd)) {
    zc_error("%s, errno[%d]", close_failure, errno);
    return -1;
  }
  return 0;
}

char *zlog_rule_gen_archive_path(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  if (!a_rule->archive_specs) return a_rule->archive_path;
  return zlog_rule_render_path(a_rule->archive_specs, a_thread, 1);
}

/* Runs after the record was written to `path` and the file closed. */
static int zlog_rule_rotate_check(zlog_rule_t *a_rule, zlog_thread_t *a_thread, char *path) {
  size_t len = zlog_rule_msg_len(a_thread);
  if (len > (size_t)a_rule->archive_max_size) {
    zc_debug("one msg's len[%ld] > archive_max_size[%ld], no rotate", (long)len,
             a_rule->archive_max_size);
    return 0;
  }
  struct stat info;
  if (stat(path, &info)) {
    zc_warn("stat [%s] fail, errno[%d], maybe in rotating", path, errno);
    return 0;
  }
  /* The size already holds this record, which is counted twice. */
  if ((unsigned long long)info.st_size + len < (unsigned long long)a_rule->archive_max_size) {
    return 0;
  }
  char *archive_path = zlog_rule_gen_archive_path(a_rule, a_thread);
  if (!archive_path) return -1;
  if (zlog_rotater_rotate(zlog_env_conf->rotater, path, len, archive_path,
                          a_rule->archive_max_size, a_rule->archive_max_count)) {
    zc_error("zlog_rotater_rotate fail");
    return -1;
  }
  return 0;
}

int zlog_rule_output_static_file_single(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  if (zlog_rule_render_msg(a_rule, a_thread, "zlog_format_gen_msg fail") ||
      zlog_rule_write_msg(a_rule->kept_fd, a_thread)) {
    return -1;
  }
  zlog_rule_pace_fsync(a_rule, a_rule->kept_fd);
  return 0;
}

int zlog_rule_output_static_file_rotate(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  if (zlog_rule_render_msg(a_rule, a_thread, "zlog_format_gen_msg fail") ||
      zlog_rule_append(a_rule, a_thread, a_rule->file_path, "close fail, maybe cause by write")) {
    return -1;
  }
  return zlog_rule_rotate_check(a_rule, a_thread, a_rule->file_path);
}

int zlog_rule_output_dynamic_file_single(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  char *path = zlog_rule_render_path(a_rule->path_specs, a_thread, 0);
  if (!path || zlog_rule_render_msg(a_rule, a_thread, "zlog_format_output fail")) return -1;
  return zlog_rule_append(a_rule, a_thread, path, "close fail, maybe cause by write");
}

int zlog_rule_output_dynamic_file_rotate(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  char *path = zlog_rule_render_path(a_rule->path_specs, a_thread, 0);
  if (!path || zlog_rule_render_msg(a_rule, a_thread, "zlog_format_output fail") ||
      zlog_rule_append(a_rule, a_thread, path, "write fail, maybe cause by write")) {
    return -1;
  }
  return zlog_rule_rotate_check(a_rule, a_thread, path);
}

static int zlog_rule_output_fd(zlog_rule_t *a_rule, zlog_thread_t *a_thread, int fd) {
  if (zlog_rule_render_msg(a_rule, a_thread, "zlog_format_gen_msg fail")) return -1;
  return zlog_rule_write_msg(fd, a_thread);
}

int zlog_rule_output_stdout(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  return zlog_rule_output_fd(a_rule, a_thread, STDOUT_FILENO);
}

int zlog_rule_output_stderr(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  return zlog_rule_output_fd(a_rule, a_thread, STDERR_FILENO);
}

/* A pipe whose command has ended raises SIGPIPE, whose default action ends
 * the host. The signal is blocked in this thread around the write, and one
 * that the write raised is taken back before the mask is restored, so the
 * failure is reported and the host's disposition is never touched. */
int zlog_rule_output_pipe(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  if (zlog_rule_render_msg(a_rule, a_thread, "zlog_format_gen_msg fail")) return -1;
  sigset_t sigpipe, saved, pending;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &sigpipe, &saved);
  sigpending(&pending);
  int pending_before = sigismember(&pending, SIGPIPE);

  int rv = zlog_rule_write_msg(a_rule->pipe_fd, a_thread);

  sigpending(&pending);
  if (!pending_before && sigismember(&pending, SIGPIPE)) {
    static const struct timespec no_wait = {0, 0};
    while (sigtimedwait(&sigpipe, NULL, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, NULL);
  return rv;
}

int zlog_rule_output_syslog(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  if (zlog_rule_render_msg(a_rule, a_thread, "zlog_format_gen_msg fail")) return -1;
  zlog_level_t *a_level = zlog_level_list_get(zlog_env_conf->levels, a_thread->event->level);
  syslog(a_rule->syslog_facility | a_level->syslog_level, "%s", zlog_rule_msg_text(a_thread));
  return 0;
}

static int zlog_rule_has_record(const zlog_rule_t *a_rule) {
  if (a_rule->record) return 1;
  zc_error("user defined record funcion for [%s] not set, no output", a_rule->record_name);
  return 0;
}

static int zlog_rule_call_record(zlog_rule_t *a_rule, zlog_thread_t *a_thread, char *path) {
  zlog_msg_t msg = {zlog_rule_msg_text(a_thread), zlog_rule_msg_len(a_thread), path};
  if (a_rule->record(&msg)) {
    zc_error("a_rule->record fail");
    return -1;
  }
  return 0;
}

int zlog_rule_output_static_record(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  if (!zlog_rule_has_record(a_rule) ||
      zlog_rule_render_msg(a_rule, a_thread, "zlog_format_gen_msg fail")) {
    return -1;
  }
  return zlog_rule_call_record(a_rule, a_thread, a_rule->record_path);
}

int zlog_rule_output_dynamic_record(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  if (!zlog_rule_has_record(a_rule)) return -1;
  char *path = zlog_rule_render_path(a_rule->path_specs, a_thread, 0);
  if (!path || zlog_rule_render_msg(a_rule, a_thread, "zlog_format_gen_msg fail")) return -1;
  return zlog_rule_call_record(a_rule, a_thread, path);
}

/* Appends both memory-log buffers to the rule's file, the older first. */
static int zlog_rule_flush_memlog(void *arg, const char *older, size_t older_len,
                                  const char *newer, size_t newer_len) {
  zlog_rule_t *a_rule = arg;
  int fd = zlog_rule_open(a_rule, a_rule->file_path);
  if (fd < 0) return -1;
  if (zlog_rule_write(fd, older, older_len) || zlog_rule_write(fd, newer, newer_len)) {
    close(fd);
    return -1;
  }
  if (close(fd)) {
    zc_error("write fail, maybe cause by write, errno[%d]", errno);
    return -1;
  }
  return 0;
}

int zlog_rule_output_memlog(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  if (zlog_rule_render_msg(a_rule, a_thread, "zlog_format_gen_msg fail")) return -1;
  int flush = a_thread->event->level == ZLOG_MEMLOG_FLUSH_LEVEL;
  return zlog_memlog_keep(a_thread->msg_buf->start, zlog_rule_msg_len(a_thread),
                          flush ? zlog_rule_flush_memlog : NULL, a_rule);
}
