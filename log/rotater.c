/*
 * Moves a log file that has outgrown its limit aside as a numbered archive. zlog_rotater_rotate
 * takes a mutex and then a file lock, tests the size and leaves the work to zlog_rotater_lsmv,
 * which parses the archive pattern, lists the matching files sorted by number and renames them by
 * rolling or by sequence. The paths, number fields and file list in the rotater serve a single
 * rotation: they are filled while both locks are held and reset by zlog_rotater_clean. The lock
 * descriptor and the mutex live as long as the rotater.
 */
#include "rotater.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zc_defs.h"
#include "zlog/zc_hashtable.h"

/* Rolling gives the newest archive number 0 and moves the others up; sequence leaves the others
   where they are and gives the newest the next higher number. Outside a rotation move_mode is 0. */
enum { ZLOG_ROTATE_ROLL = 1, ZLOG_ROTATE_SEQUENCE = 2 };

/* One archive found on disk. */
typedef struct zlog_file_s {
  /* First the number read from the file name; while rolling, it is overwritten with the number the
     archive moves to. */
  int index;
  char path[MAXLEN_PATH + 1];
  /* Roll only: the archive whose new name this one still bears. */
  struct zlog_file_s *waiting;
} zlog_file_t;

static void zlog_file_del(void *data) {
  zlog_file_t *a_file = data;
  zc_debug("del onefile[%p]", (void *)a_file);
  zc_debug("a_file->path[%s]", a_file->path);
  free(a_file);
}

/* Sorts by ascending number, so the last entry of the list has the highest one; both ways of
   moving depend on that. */
static int zlog_file_cmp(void *data1, void *data2) {
  const zlog_file_t *a = data1;
  const zlog_file_t *b = data2;
  return (a->index > b->index) - (a->index < b->index);
}

/* Passing NULL to %s is undefined, and base_path and archive_path are NULL between rotations. */
static const char *zlog_rotater_text(const char *str) { return str ? str : "(null)"; }

/* The rotater keeps the lock_file pointer without copying the text, so the string must outlive it.
   file_perms matters only when open creates the file, and the umask narrows it. */
zlog_rotater_t *zlog_rotater_new_with_perms(char *lock_file, unsigned int file_perms) {
  zc_assert(lock_file, NULL);
  zlog_rotater_t *a_rotater = calloc(1, sizeof(*a_rotater));
  if (!a_rotater) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  /* 0 is a valid descriptor, so the zero from calloc would make zlog_rotater_del close one that
     was not opened here. */
  a_rotater->lock_fd = -1;
  int rc = pthread_mutex_init(&a_rotater->lock_mutex, NULL);
  if (rc) {
    zc_error("pthread_mutex_init fail, errno[%d]", rc);
    /* zlog_rotater_del would destroy the mutex, which was not initialised, so the memory is freed
       directly. */
    free(a_rotater);
    return NULL;
  }
  a_rotater->lock_file = lock_file;
  /* Only its record locks are used; the file is never written. The default
   * lies in a world-writable folder, so a link planted there is not followed,
   * and whoever can open the file can hold its lock: it is created private
   * unless the configuration shares its files. */
  a_rotater->lock_fd =
      open(lock_file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, (mode_t)file_perms);
  if (a_rotater->lock_fd < 0) {
    zc_error("open file[%s] fail, errno[%d]", lock_file, errno);
    zlog_rotater_del(a_rotater);
    return NULL;
  }
  zlog_rotater_profile(a_rotater, ZC_DEBUG);
  return a_rotater;
}

zlog_rotater_t *zlog_rotater_new(char *lock_file) {
  return zlog_rotater_new_with_perms(lock_file, 0600);
}

void zlog_rotater_del(zlog_rotater_t *a_rotater) {
  zc_assert(a_rotater, );
  if (a_rotater->lock_fd >= 0 && close(a_rotater->lock_fd)) {
    zc_error("close fail, errno[%d]", errno);
  }
  int rc = pthread_mutex_destroy(&a_rotater->lock_mutex);
  if (rc) zc_error("pthread_mutex_destroy fail, errno[%d]", rc);
  zc_debug("zlog_rotater_del[%p]", (void *)a_rotater);
  free(a_rotater);
}

void zlog_rotater_profile(zlog_rotater_t *a_rotater, int flag) {
  zc_assert(a_rotater, );
  zc_profile(flag, "--rotater[%p][%p,%s,%d][%s,%s,%s,%ld,%ld,%d,%d,%d]--", (void *)a_rotater,
             (void *)&a_rotater->lock_mutex, zlog_rotater_text(a_rotater->lock_file),
             a_rotater->lock_fd, zlog_rotater_text(a_rotater->base_path),
             zlog_rotater_text(a_rotater->archive_path), a_rotater->glob_path,
             (long)a_rotater->number_start, (long)a_rotater->number_end,
             a_rotater->number_width, a_rotater->move_mode, a_rotater->max_count);
  if (!a_rotater->files) return;
  for (int i = 0; i < a_rotater->files->len; i++) {
    zlog_file_t *a_file = a_rotater->files->array[i];
    zc_profile(flag, "[%s,%d]->", a_file->path, a_file->index);
  }
}

/* Takes both locks without waiting, or neither. fcntl locks belong to the process, so a second
   thread would be granted the same one: the mutex keeps threads apart, the file lock keeps
   processes apart. */
static int zlog_rotater_trylock(zlog_rotater_t *a_rotater) {
  int rc = pthread_mutex_trylock(&a_rotater->lock_mutex);
  if (rc == EBUSY) {
    zc_warn("pthread_mutex_trylock fail, as lock_mutex is locked by other threads");
    return -1;
  }
  if (rc) {
    zc_error("pthread_mutex_trylock fail, rc[%d]", rc);
    return -1;
  }
  struct flock fl = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0};
  if (fcntl(a_rotater->lock_fd, F_SETLK, &fl)) {
    if (errno == EAGAIN || errno == EACCES) {
      zc_warn("fcntl lock fail, as file is lock by other process");
    } else {
      zc_error("lock fd[%d] fail, errno[%d]", a_rotater->lock_fd, errno);
    }
    rc = pthread_mutex_unlock(&a_rotater->lock_mutex);
    if (rc) zc_error("pthread_mutex_unlock fail, errno[%d]", rc);
    return -1;
  }
  return 0;
}

/* Releases in reverse order. Were the mutex released first, another thread could take both locks
   and then lose the file lock to this thread's F_UNLCK. The mutex is released even when fcntl
   fails. */
static int zlog_rotater_unlock(zlog_rotater_t *a_rotater) {
  int rv = 0;
  struct flock fl = {.l_type = F_UNLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0};
  if (fcntl(a_rotater->lock_fd, F_SETLK, &fl)) {
    rv = -1;
    zc_error("unlock fd[%d] fail, errno[%d]", a_rotater->lock_fd, errno);
  }
  int rc = pthread_mutex_unlock(&a_rotater->lock_mutex);
  if (rc) {
    rv = -1;
    zc_error("pthread_mutext_unlock fail, errno[%d]", rc);
  }
  return rv;
}

/* snprintf returns the length the full text needs, so a result equal to size already means that
   the last character was cut. A cut path would name a different file. */
static int zlog_rotater_check_written(int nwrite, size_t size) {
  if (nwrite < 0 || (size_t)nwrite >= size) {
    zc_error("nwirte[%d], overflow or errno[%d]", nwrite, errno);
    return -1;
  }
  return 0;
}

/* Splits the pattern around its number. For a.#2r.log the glob path is a.*.log, the width 2,
   number_start 2 and number_end 3; zlog_rotater_archive_name later reuses the text on both sides
   of the '*' to build names. */
static int zlog_rotater_parse_archive_path(zlog_rotater_t *a_rotater) {
  const char *archive_path = a_rotater->archive_path;
  if (archive_path[0] == '\0') {
    /* Without a pattern the archives of a.log are a.log.0, a.log.1, ... */
    int nwrite = snprintf(a_rotater->glob_path, sizeof(a_rotater->glob_path), "%s.*",
                          a_rotater->base_path);
    if (zlog_rotater_check_written(nwrite, sizeof(a_rotater->glob_path))) return -1;
    a_rotater->move_mode = ZLOG_ROTATE_ROLL;
    a_rotater->number_width = 0;
    a_rotater->number_start = strlen(a_rotater->base_path) + 1;
    a_rotater->number_end = a_rotater->number_start + 1;
    return 0;
  }

  const char *mark = strchr(archive_path, '#');
  if (!mark) {
    zc_error("no # in archive_path[%s]", archive_path);
    return -1;
  }
  /* The width saturates: any width beyond a path's length fails when the
   * first archive name is built. */
  const char *p = mark + 1;
  int width = 0;
  for (; isdigit((unsigned char)*p); p++) {
    if (width <= MAXLEN_PATH) width = width * 10 + (*p - '0');
  }
  if (*p == 'r') {
    a_rotater->move_mode = ZLOG_ROTATE_ROLL;
  } else if (*p == 's') {
    a_rotater->move_mode = ZLOG_ROTATE_SEQUENCE;
  } else {
    zc_error("#r or #s not found");
    return -1;
  }
  size_t prefix_len = (size_t)(mark - archive_path);
  if (prefix_len > MAXLEN_PATH) {
    zc_error("sizeof glob_path not enough,len[%ld]", (long)prefix_len);
    return -1;
  }
  int nwrite = snprintf(a_rotater->glob_path, sizeof(a_rotater->glob_path), "%.*s*%s",
                        (int)prefix_len, archive_path, p + 1);
  if (zlog_rotater_check_written(nwrite, sizeof(a_rotater->glob_path))) return -1;
  a_rotater->number_width = width;
  a_rotater->number_start = prefix_len;
  a_rotater->number_end = prefix_len + 1;
  return 0;
}

/* glob(3) would read '*', '?', '[' and '\' in the log file's own name as
 * patterns; only the '*' in place of the number may match freely. */
static void zlog_rotater_glob_pattern(const zlog_rotater_t *a_rotater, char *pattern) {
  for (size_t i = 0; a_rotater->glob_path[i]; i++) {
    char c = a_rotater->glob_path[i];
    if (i != a_rotater->number_start && strchr("*?[\\", c)) *pattern++ = '\\';
    *pattern++ = c;
  }
  *pattern = '\0';
}

/* Reads the decimal number at `str`, saturating so that one more than any
 * archive number is still an int. */
static int zlog_rotater_read_number(const char *str, int *digits) {
  int number = 0;
  *digits = 0;
  for (; isdigit((unsigned char)str[*digits]); (*digits)++) {
    int digit = str[*digits] - '0';
    number = number > (INT_MAX - 1 - digit) / 10 ? INT_MAX - 1 : number * 10 + digit;
  }
  return number;
}

/* Makes the entry for one glob match. The log file itself can match the pattern too and is passed
   over, as is a directory, which GLOB_MARK ends with a slash. */
static zlog_file_t *zlog_file_check_new(zlog_rotater_t *a_rotater, const char *path) {
  size_t len = strlen(path);
  if (strcmp(path, a_rotater->base_path) == 0 || (len > 0 && path[len - 1] == '/')) {
    return NULL;
  }
  zlog_file_t *a_file = calloc(1, sizeof(*a_file));
  if (!a_file) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  if (len > MAXLEN_PATH) {
    zc_error("snprintf fail or overflow, nwrite=[%d], errno[%d]", (int)len, errno);
    free(a_file);
    return NULL;
  }
  memcpy(a_file->path, path, len + 1);
  int digits = 0;
  if (a_rotater->number_start <= len) {
    a_file->index = zlog_rotater_read_number(path + a_rotater->number_start, &digits);
  }
  /* With a width of 2, aa.1.log is refused while aa.01.log and aa.100.log pass. */
  if (a_rotater->number_width != 0 && digits < a_rotater->number_width) {
    zc_warn("aa.1.log is not expect, need aa.01.log");
    free(a_file);
    return NULL;
  }
  return a_file;
}

static int zlog_rotater_add_archive_files(zlog_rotater_t *a_rotater) {
  a_rotater->files = zc_arraylist_new(zlog_file_del);
  if (!a_rotater->files) {
    zc_error("zc_arraylist_new fail");
    return -1;
  }
  /* Leaves room for a backslash before every character. */
  char pattern[2 * MAXLEN_PATH + 1];
  zlog_rotater_glob_pattern(a_rotater, pattern);
  glob_t glob_buf;
  /* GLOB_NOSORT will do because the entries are sorted by number below; sorted as text, a.log.10
     would come before a.log.2. */
  int rc = glob(pattern, GLOB_ERR | GLOB_MARK | GLOB_NOSORT, NULL, &glob_buf);
  /* No match is normal at the first rotation and leaves an empty list. */
  if (rc == GLOB_NOMATCH) {
    globfree(&glob_buf);
    return 0;
  }
  if (rc) {
    zc_error("glob err, rc=[%d], errno[%d]", rc, errno);
    globfree(&glob_buf);
    return -1;
  }
  int rv = 0;
  for (size_t i = 0; i < glob_buf.gl_pathc; i++) {
    zlog_file_t *a_file = zlog_file_check_new(a_rotater, glob_buf.gl_pathv[i]);
    if (!a_file) {
      zc_warn("not the expect pattern file");
      continue;
    }
    if (zc_arraylist_sortadd(a_rotater->files, zlog_file_cmp, a_file)) {
      zc_error("zc_arraylist_sortadd fail");
      zlog_file_del(a_file);
      rv = -1;
      break;
    }
  }
  globfree(&glob_buf);
  return rv;
}

/* Puts the number where the '*' stands: with a.*.log and a width of 2, number 7 gives a.07.log. A
   width of 0 gives the plain digits, and a number longer than the width is not cut. */
static int zlog_rotater_archive_name(const zlog_rotater_t *a_rotater, int number, char *name) {
  int nwrite = snprintf(name, MAXLEN_PATH + 1, "%.*s%0*d%s", (int)a_rotater->number_start,
                        a_rotater->glob_path, a_rotater->number_width, number,
                        a_rotater->glob_path + a_rotater->number_end);
  return zlog_rotater_check_written(nwrite, MAXLEN_PATH + 1);
}

/* rename silently replaces an existing target, which is why the order of the moves matters. A
   descriptor already open on the file stays with it under its new name. */
static int zlog_rotater_rename(const char *from, const char *to) {
  if (rename(from, to)) {
    zc_error("rename[%s]->[%s] fail, errno[%d]", from, to, errno);
    return -1;
  }
  return 0;
}

static int zlog_rotater_unlink(const char *path) {
  if (unlink(path)) {
    zc_error("unlink[%s] fail, errno[%d]", path, errno);
    return -1;
  }
  return 0;
}

/* Moves `a_file` to archive number `index`. With gaps or repeats in the old
 * numbering, that name may still belong to an archive that has not moved
 * yet, which in turn may wait for another: the chain moves from its end, so
 * no rename ever replaces an archive. `names` maps each archive's current
 * path to the archive. */
static int zlog_rotater_roll_chain(zlog_rotater_t *a_rotater, zc_hashtable_t *names,
                                   zlog_file_t *a_file) {
  char target[MAXLEN_PATH + 1];
  /* Say archives 3, 4 and 5 of a.log are to become 1, 2 and 3. Number 5 comes first and wants
     a.log.3, whose holder wants a.log.1, which is free: so 3 moves to 1 and then 5 to 3. The next
     call moves 4 to 2, and the last finds its archive already in place. */
  zlog_file_t *last = a_file;
  a_file->waiting = NULL;
  /* New names are distinct and each archive bears one name, so the chain
   * ends before it has visited every archive. */
  for (int links = 0;; links++) {
    if (links == a_rotater->files->len) {
      zc_error("archive names of [%s] form a loop", a_file->path);
      return -1;
    }
    if (zlog_rotater_archive_name(a_rotater, last->index, target)) return -1;
    zlog_file_t *holder = zc_hashtable_get(names, target);
    if (!holder || holder == last) break;
    holder->waiting = last;
    last = holder;
  }
  for (zlog_file_t *f = last; f; f = f->waiting) {
    if (zlog_rotater_archive_name(a_rotater, f->index, target)) return -1;
    if (strcmp(f->path, target) == 0) continue;
    if (zlog_rotater_rename(f->path, target)) return -1;
    /* The table's key is the text in f->path, so the entry has to leave the table before that text
       changes and is put back under the new name. */
    zc_hashtable_remove(names, f->path);
    memcpy(f->path, target, sizeof(target));
    if (zc_hashtable_put(names, f->path, f)) {
      zc_error("zc_hashtable_put fail");
      return -1;
    }
  }
  return 0;
}

static int zlog_rotater_roll_files(zlog_rotater_t *a_rotater) {
  zc_arraylist_t *files = a_rotater->files;
  /* With a max_count of 3 and four archives, keep is 2: the two with the highest numbers are
     unlinked, the others become 1 and 2, and the log file becomes 0, three in all. A max_count of
     0 or less removes none. */
  int keep = files->len;
  if (a_rotater->max_count > 0 && keep > a_rotater->max_count - 1) {
    keep = a_rotater->max_count - 1;
  }
  for (int i = files->len - 1; i >= keep; i--) {
    if (zlog_rotater_unlink(((zlog_file_t *)files->array[i])->path)) return -1;
  }

  /* Only borrows the archives, hence no release functions; the files list owns them. */
  zc_hashtable_t *names =
      zc_hashtable_new(20, zc_hashtable_str_hash, zc_hashtable_str_equal, NULL, NULL);
  if (!names) {
    zc_error("zc_hashtable_new fail");
    return -1;
  }
  int rv = 0;
  /* From here on an archive's index is the number it moves to: its
   * position, so that gaps and repeats in the old numbering close up. */
  for (int i = 0; i < keep && rv == 0; i++) {
    zlog_file_t *a_file = files->array[i];
    a_file->index = i + 1;
    rv = zc_hashtable_put(names, a_file->path, a_file);
  }
  /* Goes from the highest position down, so that in an unbroken numbering each archive finds its
     new name free: 2 moves to 3, 1 to 2, then 0 to 1. */
  for (int i = keep - 1; i >= 0 && rv == 0; i--) {
    rv = zlog_rotater_roll_chain(a_rotater, names, files->array[i]);
  }
  zc_hashtable_del(names);
  if (rv) return -1;

  char target[MAXLEN_PATH + 1];
  /* Number 0 is free by now, since every kept archive has moved to 1 or higher. */
  if (zlog_rotater_archive_name(a_rotater, 0, target)) return -1;
  return zlog_rotater_rename(a_rotater->base_path, target);
}

static int zlog_rotater_seq_files(zlog_rotater_t *a_rotater) {
  zc_arraylist_t *files = a_rotater->files;
  int n = files->len;
  if (a_rotater->max_count > 0) {
    for (int i = 0; i < n - a_rotater->max_count; i++) {
      if (zlog_rotater_unlink(((zlog_file_t *)files->array[i])->path)) return -1;
    }
  }
  int next = 0;
  if (n > 0) {
    int last_index = ((zlog_file_t *)files->array[n - 1])->index;
    /* Takes a number above both the highest one and the count less one: archives 2, 3 and 7 give
       8, while 0, 0 and 1 give 3. Numbers read from names stop at INT_MAX - 1, so adding one still
       fits. */
    next = (n - 1 > last_index ? n - 1 : last_index) + 1;
  }
  char target[MAXLEN_PATH + 1];
  if (zlog_rotater_archive_name(a_rotater, next, target)) return -1;
  return zlog_rotater_rename(a_rotater->base_path, target);
}

static void zlog_rotater_clean(zlog_rotater_t *a_rotater) {
  /* Both paths belong to the caller of zlog_rotater_rotate, so they are dropped here, not freed. */
  a_rotater->base_path = NULL;
  a_rotater->archive_path = NULL;
  a_rotater->glob_path[0] = '\0';
  a_rotater->number_start = 0;
  a_rotater->number_end = 0;
  a_rotater->number_width = 0;
  a_rotater->move_mode = 0;
  a_rotater->max_count = 0;
  zc_arraylist_del(a_rotater->files);
  a_rotater->files = NULL;
}

static int zlog_rotater_lsmv(zlog_rotater_t *a_rotater, char *base_path, char *archive_path,
                             int archive_max_count) {
  a_rotater->base_path = base_path;
  a_rotater->archive_path = archive_path;
  a_rotater->max_count = archive_max_count;
  int rv = -1;
  if (zlog_rotater_parse_archive_path(a_rotater)) {
    zc_error("zlog_rotater_parse_archive_path fail");
  } else if (zlog_rotater_add_archive_files(a_rotater)) {
    zc_error("zlog_rotater_add_archive_files fail");
  } else if (a_rotater->move_mode == ZLOG_ROTATE_ROLL) {
    rv = zlog_rotater_roll_files(a_rotater);
    if (rv) zc_error("zlog_rotater_roll_files fail");
  } else {
    rv = zlog_rotater_seq_files(a_rotater);
    if (rv) zc_error("zlog_rotater_seq_files fail");
  }
  if (rv) zc_error("zlog_rotater_lsmv [%s] fail, return", base_path);
  zlog_rotater_clean(a_rotater);
  return rv;
}

/* Busy locks also give 0, because the current holder is dealing with the file and the caller need
   not wait. The size test counts the message about to be written: with a limit of 1000 and a file
   of 980 bytes, 20 more bytes leave it in place and 21 rotate it. A limit of 0 or less turns
   rotation off. */
int zlog_rotater_rotate(zlog_rotater_t *a_rotater, char *base_path, size_t msg_len,
                        char *archive_path, long archive_max_size, int archive_max_count) {
  zc_assert(a_rotater, -1);
  zc_assert(base_path, -1);
  zc_assert(archive_path, -1);
  if (zlog_rotater_trylock(a_rotater)) {
    zc_warn("zlog_rotater_trylock fail, maybe lock by other process or threads");
    return 0;
  }
  int rv = 0;
  struct stat info;
  if (stat(base_path, &info)) {
    zc_error("stat [%s] fail, errno[%d]", base_path, errno);
    rv = -1;
  } else if (archive_max_size > 0 && (unsigned long long)info.st_size + msg_len >
                                         (unsigned long long)archive_max_size) {
    /* Tested again under the locks: someone may have rotated it since. */
    rv = zlog_rotater_lsmv(a_rotater, base_path, archive_path, archive_max_count);
  }
  if (zlog_rotater_unlock(a_rotater)) zc_error("zlog_rotater_unlock fail");
  return rv;
}
