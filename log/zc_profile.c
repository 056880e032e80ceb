#include "zlog/zc_profile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

/* One target file of the channel, fixed at the first report. The value is
 * copied so that later changes of the environment cannot reach it. */
typedef struct {
  int configured;   /* the variable was set */
  int usable;       /* its value fitted into `path` */
  char path[PATH_MAX];
} zc_profile_target_t;

static pthread_once_t zc_profile_once = PTHREAD_ONCE_INIT;
static zc_profile_target_t zc_profile_debug_target;
static zc_profile_target_t zc_profile_error_target;

static void zc_profile_target_read(zc_profile_target_t *target, const char *name) {
  const char *value = getenv(name);
  if (!value) return;
  target->configured = 1;
  size_t len = strlen(value);
  if (len < sizeof(target->path)) {
    memcpy(target->path, value, len + 1);
    target->usable = 1;
  }
}

static void zc_profile_read_env(void) {
  zc_profile_target_read(&zc_profile_debug_target, "ZLOG_PROFILE_DEBUG");
  zc_profile_target_read(&zc_profile_error_target, "ZLOG_PROFILE_ERROR");
}

static void zc_time(char *time_str, size_t time_str_size) {
  struct timeval now;
  struct tm local;
  gettimeofday(&now, NULL);
  time_t sec = now.tv_sec;
  localtime_r(&sec, &local);
  if (strftime(time_str, time_str_size, "%m-%d %T", &local) == 0) time_str[0] = '\0';
}

int zc_profile_inner(int level, const char *file, long line, const char *format, ...) {
  pthread_once(&zc_profile_once, zc_profile_read_env);

  /* The level words are padded to one width so that the parentheses of
   * all lines stand in one column. */
  const zc_profile_target_t *target;
  const char *word;
  switch (level) {
    case ZC_DEBUG:
      target = &zc_profile_debug_target;
      word = "DEBUG";
      break;
    case ZC_WARN:
      target = &zc_profile_error_target;
      word = "WARN ";
      break;
    default:
      target = &zc_profile_error_target;
      word = "ERROR";
      break;
  }
  if (!target->configured) return 0;
  if (!target->usable) return -1;

  /* Like every file the library writes: a planted link is not followed, a
   * planted FIFO fails the open instead of blocking it, and a new file is
   * the user's alone. */
  int fd = open(target->path,
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  FILE *fp = fdopen(fd, "a");
  if (!fp) {
    close(fd);
    return -1;
  }

  char time_str[21];
  zc_time(time_str, sizeof(time_str));
  fprintf(fp, "%s %s (%d:%s:%ld) ", time_str, word, (int)getpid(), file, line);
  va_list args;
  va_start(args, format);
  vfprintf(fp, format, args);
  va_end(args);
  fputc('\n', fp);
  fclose(fp);
  return 0;
}
