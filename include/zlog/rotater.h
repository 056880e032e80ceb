#ifndef VORN_ZLOG_ROTATER_H
#define VORN_ZLOG_ROTATER_H

#include <pthread.h>
#include <stddef.h>

#include "vorn/export.h"
#include "zlog/zc_arraylist.h"
#include "zlog/zc_limits.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Moves a log file that has grown past its size to an archive name and
 * renumbers or prunes the older archives. One rotater serves every rule and
 * thread of a configuration; a mutex excludes the process's other threads
 * and a write lock on `lock_file` other processes. Both are only tried: a
 * caller that cannot get them skips the rotation. */
typedef struct zlog_rotater_s {
  pthread_mutex_t lock_mutex;
  char *lock_file;
  int lock_fd;

  /* Working fields, valid only during one rotation under both locks. */
  char *base_path;
  char *archive_path;
  char glob_path[MAXLEN_PATH + 1];
  size_t number_start; /* offset of the number; text before the '*' */
  size_t number_end;   /* offset in glob_path of the text after the number */
  int number_width;    /* minimum digits; 0: no leading zeros */
  int move_mode;       /* 1 roll, 2 sequence */
  int max_count;       /* 0 or less: no limit */
  zc_arraylist_t *files;
} zlog_rotater_t;

/* Opens the lock file at `lock_file` (not copied), creating it 0600 when
 * missing and refusing a symbolic link there. */
VORN_EXPORT zlog_rotater_t *zlog_rotater_new(char *lock_file);
VORN_EXPORT void zlog_rotater_del(zlog_rotater_t *a_rotater);
VORN_EXPORT void zlog_rotater_profile(zlog_rotater_t *a_rotater, int flag);

/* Rotates `base_path` when its size plus `msg_len` exceeds
 * `archive_max_size`; `archive_path` is the archive pattern (empty: name
 * archives after the file). Returns 0 when rotated, not needed or skipped
 * for a busy lock, -1 on failure. */
VORN_EXPORT int zlog_rotater_rotate(zlog_rotater_t *a_rotater, char *base_path, size_t msg_len,
                        char *archive_path, long archive_max_size, int archive_max_count);

#ifdef __cplusplus
}
#endif

#endif
