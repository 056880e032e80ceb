/*
 * Builds a configuration from a file, from one rule given as text, or from a built-in default
 * rule. The object starts with defaults; a file is then read line by line, with continued lines
 * joined, comments cut and each logical line handed to the parser of the current section. Sections
 * must come in a fixed order, because rules are built from the settings, levels and formats read
 * before them. At the rules header the rotater and default format are made from the final
 * settings. Any failure on the way deletes the partly built object, so a caller gets a complete
 * configuration or NULL.
 */
#include "conf.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include "rotater.h"
#include "zc_defs.h"
#include "zlog/format.h"
#include "zlog/level_list.h"
#include "zlog/rule.h"
#include "zlog/zc_util.h"

/* A scanf width has to be written as digits in the format string. If the limit changed without the
   text below, the scans could overrun their buffers, which hold MAXLEN_CFG_LINE + 1 bytes to leave
   room for the NUL. */
_Static_assert(MAXLEN_CFG_LINE == 4096, "the scan widths below spell MAXLEN_CFG_LINE out");
#define ZLOG_CONF_FIELD "%4096"

#define ZLOG_CONF_DEFAULT_FORMAT "default = \"%D %V [%p:%F:%L] %m%n\""
#define ZLOG_CONF_DEFAULT_RULE "*.*        >stdout"
#define ZLOG_CONF_DEFAULT_LOCK_FILE "/tmp/zlog.lock"
/* The rotation lock of a user who cannot write the configuration file. */
#define ZLOG_CONF_USER_LOCK_FILE "/tmp/zlog.%ld.lock"

/* A backslash further into the logical line than this does not continue it,
 * so a continued line always leaves room for the next read. */
#define ZLOG_CONF_MAX_CONTINUATION (MAXLEN_CFG_LINE - 30)

/* The numeric order is the required order in the file: zlog_conf_enter_section compares these
   values and computes them from an index. */
enum { SECTION_NONE, SECTION_GLOBAL, SECTION_LEVELS, SECTION_FORMATS, SECTION_RULES };

/* These two wrappers give the delete functions the void pointer signature that the list calls,
   which makes the lists own their elements. */
static void zlog_conf_format_del(void *a_format) { zlog_format_del(a_format); }
static void zlog_conf_rule_del(void *a_rule) { zlog_rule_del(a_rule); }

/* Sets the defaults that a file may override. Since the memory is zeroed, zlog_conf_del can be
   called from any point here: whatever has not been made yet is NULL. Without a file the stored
   path stays empty. */
static zlog_conf_t *zlog_conf_alloc(const char *file) {
  zlog_conf_t *a_conf = calloc(1, sizeof(*a_conf));
  if (!a_conf) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  if (file) {
    int nwrite = snprintf(a_conf->file, sizeof(a_conf->file), "%s", file);
    /* snprintf returns the length it needed, so a value equal to the buffer size already means a
       cut path. That is refused, as a shortened path could name another file. */
    if (nwrite < 0 || (size_t)nwrite >= sizeof(a_conf->file)) {
      zc_error("not enough space for path name, nwrite=[%d], errno[%d]", nwrite, errno);
      zlog_conf_del(a_conf);
      return NULL;
    }
  }

  a_conf->strict_init = 1;
  a_conf->buf_size_min = 1024;
  a_conf->buf_size_max = 2 * 1024 * 1024;
  /* A configuration file serves as its own rotation lock by default. zlog_conf_choose_lock_file
     recognises this case by comparing the two paths. */
  snprintf(a_conf->rotate_lock_file, sizeof(a_conf->rotate_lock_file), "%s",
           file ? file : ZLOG_CONF_DEFAULT_LOCK_FILE);
  snprintf(a_conf->default_format_line, sizeof(a_conf->default_format_line), "%s",
           ZLOG_CONF_DEFAULT_FORMAT);
  a_conf->file_perms = 0600;

  a_conf->levels = zlog_level_list_new();
  if (!a_conf->levels) {
    zc_error("zlog_level_list_new fail");
    goto err;
  }
  a_conf->formats = zc_arraylist_new(zlog_conf_format_del);
  if (!a_conf->formats) {
    zc_error("zc_arraylist_new fail");
    goto err;
  }
  a_conf->rule_list = zc_arraylist_new(zlog_conf_rule_del);
  if (!a_conf->rule_list) {
    zc_error("init rule_list fail");
    goto err;
  }
  return a_conf;
err:
  zlog_conf_del(a_conf);
  return NULL;
}

/* The lock needs a file open for writing. A root-owned configuration serves
 * its other readers only as a file they cannot write, so their processes
 * lock one of this user's own instead: it serialises them as the shared file
 * would, and since another user could plant it first, one that is not this
 * user's is refused. Returns 1 when the user's own lock file is taken. */
static int zlog_conf_choose_lock_file(zlog_conf_t *a_conf) {
  /* A lock path that differs from the configuration file was chosen on purpose or is the built-in
     default, and is kept as it stands. */
  if (!a_conf->file[0] || strcmp(a_conf->rotate_lock_file, a_conf->file) != 0) return 0;
  struct stat st;
  /* A file that belongs to the effective user keeps its role as the lock. If its status cannot be
     read, the path is also left alone and opening the lock decides. */
  if (lstat(a_conf->file, &st) != 0 || st.st_uid == geteuid()) return 0;
  snprintf(a_conf->rotate_lock_file, sizeof(a_conf->rotate_lock_file), ZLOG_CONF_USER_LOCK_FILE,
           (long)geteuid());
  return 1;
}

static int zlog_conf_make_rotater(zlog_conf_t *a_conf) {
  int own = zlog_conf_choose_lock_file(a_conf);
  /* The per-user lock is private whatever `file perms` says; that option applies only to a shared
     lock file. */
  a_conf->rotater =
      zlog_rotater_new_with_perms(a_conf->rotate_lock_file, own ? 0600 : a_conf->file_perms);
  if (!a_conf->rotater) return -1;
  struct stat st;
  /* The check is made on the open descriptor and not on the path, so it concerns the very file
     that will be locked, even if the path is replaced meanwhile. */
  if (own && (fstat(a_conf->rotater->lock_fd, &st) || st.st_uid != geteuid())) {
    zc_error("lock file[%s] is not this user's, not trusted", a_conf->rotate_lock_file);
    zlog_rotater_del(a_conf->rotater);
    a_conf->rotater = NULL;
    return -1;
  }
  return 0;
}

/* The rotater and the default format come into being together: without a
 * file, from one rule, or at the [rules] header of a file. */
static int zlog_conf_make_rotater_and_default_format(zlog_conf_t *a_conf) {
  /* On failure nothing is undone here; zlog_conf_del releases whichever of the two was made. */
  if (zlog_conf_make_rotater(a_conf)) {
    zc_error("zlog_rotater_new fail");
    return -1;
  }
  a_conf->default_format = zlog_format_new(a_conf->default_format_line, &a_conf->time_cache_count);
  if (!a_conf->default_format) {
    zc_error("zlog_format_new fail");
    return -1;
  }
  return 0;
}

/* Returns 1 for a rule that cannot be built, which lax mode may skip, and -1 when the list cannot
   take it. The default format and the format list must be ready before the call, because the rule
   is built against them. */
static int zlog_conf_add_rule(zlog_conf_t *a_conf, const char *line) {
  zlog_rule_t *a_rule = zlog_rule_new(line, a_conf->levels, a_conf->default_format,
                                      a_conf->formats, a_conf->file_perms, a_conf->fsync_period,
                                      &a_conf->time_cache_count);
  if (!a_rule) {
    zc_error("zlog_rule_new fail [%s]", line);
    return 1;
  }
  if (zc_arraylist_add(a_conf->rule_list, a_rule)) {
    zlog_rule_del(a_rule);
    zc_error("zc_arraylist_add fail");
    return -1;
  }
  return 0;
}

static int zlog_conf_build_with_rule(zlog_conf_t *a_conf, const char *rule) {
  if (zlog_conf_make_rotater_and_default_format(a_conf)) return -1;
  /* Either failure becomes -1: with a single rule there is nothing to fall back on, so lax mode
     plays no part. */
  return zlog_conf_add_rule(a_conf, (rule && rule[0]) ? rule : ZLOG_CONF_DEFAULT_RULE) ? -1 : 0;
}

int zlog_conf_open_trusted(const char *path, struct stat *st) {
  /* O_NONBLOCK keeps a FIFO put in the file's place from stalling the open;
   * it means nothing for the regular file that is accepted. */
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    /* With O_NOFOLLOW, open reports a symbolic link in the last path component as ELOOP. */
    if (errno == ELOOP) zc_error("conf file[%s] is a symbolic link, not trusted", path);
    zc_error("open configure file[%s] fail, errno[%d]", path, errno);
    return -1;
  }
  /* The checks below use the status of the opened descriptor, so the file that passes them is the
     file that will be read. */
  if (fstat(fd, st)) {
    zc_error("fstat conf file[%s] fail, errno[%d]", path, errno);
    goto refused;
  }
  if (!S_ISREG(st->st_mode)) {
    zc_error("conf file[%s] is not a regular file, not trusted", path);
    goto refused;
  }
  if (st->st_uid != geteuid() && st->st_uid != 0) {
    zc_error("conf file[%s] is owned by uid[%ld], neither this user nor root, not trusted",
             path, (long)st->st_uid);
    goto refused;
  }
  if (st->st_mode & (S_IWGRP | S_IWOTH)) {
    zc_error("conf file[%s] is writable by group or others, not trusted", path);
    goto refused;
  }
  return fd;
refused:
  close(fd);
  return -1;
}

static int zlog_conf_is_option(const char *word1, const char *word2, const char *word3,
                               const char *name1, const char *name2, const char *name3) {
  /* A NULL name3 marks a two-word option and leaves the third word unchecked. */
  return !strcmp(word1, name1) && !strcmp(word2, name2) && (!name3 || !strcmp(word3, name3));
}

/* Returns 0, 1 for an option that is not known, -1 for a broken line. */
static int zlog_conf_parse_global(zlog_conf_t *a_conf, char *line) {
  char name[MAXLEN_CFG_LINE + 1];
  char value[MAXLEN_CFG_LINE + 1];
  /* The name runs up to the '=' and the value is the next single word: "buffer min = 1024" gives
     "buffer min " and "1024". A line lacking either part fails the configuration even in lax mode. */
  if (sscanf(line, " " ZLOG_CONF_FIELD "[^=]= " ZLOG_CONF_FIELD "s ", name, value) != 2) {
    zc_error("sscanf [%s] fail, name or value is null", line);
    return -1;
  }

  char word1[MAXLEN_CFG_LINE + 1] = "";
  char word2[MAXLEN_CFG_LINE + 1] = "";
  char word3[MAXLEN_CFG_LINE + 1] = "";
  /* Splitting into words makes the spacing irrelevant and drops the blank before the '='. Words
     that are missing stay empty strings, so the comparisons are still defined. */
  sscanf(name, ZLOG_CONF_FIELD "s " ZLOG_CONF_FIELD "s " ZLOG_CONF_FIELD "s", word1, word2, word3);

  /* Only the value "false", in any letter case, turns strict mode off. It takes effect from the
     next line on, since zlog_conf_parse_line reads the flag for each line. */
  if (zlog_conf_is_option(word1, word2, word3, "strict", "init", NULL)) {
    /* ZLOG_STRICT_INIT in the environment keeps strict mode on. */
    if (!getenv("ZLOG_STRICT_INIT")) a_conf->strict_init = strcasecmp(value, "false") != 0;
  } else if (zlog_conf_is_option(word1, word2, word3, "buffer", "min", NULL)) {
    a_conf->buf_size_min = zc_parse_byte_size(value);
  } else if (zlog_conf_is_option(word1, word2, word3, "buffer", "max", NULL)) {
    a_conf->buf_size_max = zc_parse_byte_size(value);
  } else if (zlog_conf_is_option(word1, word2, word3, "file", "perms", NULL)) {
    /* Permissions are read in base 8 with or without a leading zero, so both "644" and "0644" give
       420 decimal. */
    a_conf->file_perms = (unsigned int)strtoul(value, NULL, 8);
  } else if (zlog_conf_is_option(word1, word2, word3, "rotate", "lock", "file")) {
    /* "self" stands for the configuration file, which brings back the default lock and with it the
       per-user choice. */
    snprintf(a_conf->rotate_lock_file, sizeof(a_conf->rotate_lock_file), "%s",
             strcmp(value, "self") ? value : a_conf->file);
  } else if (zlog_conf_is_option(word1, word2, word3, "default", "format", NULL)) {
    /* The definition is the rest of the line, so its name is "format". */
    const char *rest = line;
    while (isspace((unsigned char)*rest)) rest++;
    while (*rest && !isspace((unsigned char)*rest)) rest++;
    /* For a line such as default format = "%m%n" the kept text is  format = "%m%n", the same shape
       as a line in the formats section, so zlog_format_new can parse it later. */
    snprintf(a_conf->default_format_line, sizeof(a_conf->default_format_line), "%s", rest);
  } else if (zlog_conf_is_option(word1, word2, word3, "reload", "conf", "period")) {
    a_conf->reload_conf_period = zc_parse_byte_size(value);
  } else if (zlog_conf_is_option(word1, word2, word3, "fsync", "period", NULL)) {
    a_conf->fsync_period = zc_parse_byte_size(value);
  } else {
    zc_error("name[%s] is not any one of global options", name);
    return 1;
  }
  return 0;
}

static int zlog_conf_enter_section(zlog_conf_t *a_conf, const char *line, int *section) {
  static const char *const names[] = {"global", "levels", "formats", "rules"};
  char name[MAXLEN_CFG_LINE + 1] = "";
  /* The scan stops at a bracket or blank, so "[ rules ]" and "[rules]" both give "rules". An empty
     header leaves the name empty and matches no section. */
  sscanf(line, "[ " ZLOG_CONF_FIELD "[^] \t]", name);

  int next = SECTION_NONE;
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
    /* The index is shifted past SECTION_NONE: "formats" is at index 2 and becomes 2 + 1 = 3, which
       is SECTION_FORMATS. */
    if (!strcmp(name, names[i])) next = (int)i + SECTION_GLOBAL;
  }
  if (next == SECTION_NONE) {
    zc_error("wrong section name[%s]", name);
    return -1;
  }
  /* Sections may be left out but neither repeated nor reordered: going from global (1) to rules
     (4) is accepted, while formats (3) after rules (4) is not. */
  if (next <= *section) {
    zc_error("wrong sequence of section, must follow global->levels->formats->rules");
    return -1;
  }
  *section = next;

  if (next == SECTION_RULES) {
    /* This must be settled before the first rule is made, because each rule is handed the period
       when it is built. A sync period of 100 with a reload period of 100 becomes 0; with a reload
       period of 0 it is left alone. */
    if (a_conf->reload_conf_period != 0 && a_conf->fsync_period >= a_conf->reload_conf_period) {
      zc_warn("fsync_period[%ld] >= reload_conf_period[%ld],set fsync_period to zero",
              (long)a_conf->fsync_period, (long)a_conf->reload_conf_period);
      a_conf->fsync_period = 0;
    }
    /* The global section cannot come back after this header, so lock path, permissions and default
       format line are final now. */
    if (zlog_conf_make_rotater_and_default_format(a_conf)) return -1;
  }
  return 0;
}

/* Returns 0 for a line taken, 1 for a faulty line that lax mode skips,
 * -1 for a fault that fails the whole configuration. */
static int zlog_conf_parse_section_line(zlog_conf_t *a_conf, char *line, int section) {
  switch (section) {
    case SECTION_GLOBAL:
      return zlog_conf_parse_global(a_conf, line);
    case SECTION_LEVELS:
      if (zlog_level_list_set(a_conf->levels, line)) {
        zc_error("zlog_level_list_set fail");
        return 1;
      }
      return 0;
    case SECTION_FORMATS: {
      zlog_format_t *a_format = zlog_format_new(line, &a_conf->time_cache_count);
      if (!a_format) {
        zc_error("zlog_format_new fail [%s]", line);
        return 1;
      }
      if (zc_arraylist_add(a_conf->formats, a_format)) {
        zlog_format_del(a_format);
        zc_error("zc_arraylist_add fail");
        /* Unlike a malformed format, a list that cannot grow is not the line's fault, so lax mode
           does not skip it. */
        return -1;
      }
      return 0;
    }
    case SECTION_RULES:
      return zlog_conf_add_rule(a_conf, line);
    default:
      zc_error("not in any section");
      return -1;
  }
}

static int zlog_conf_parse_line(zlog_conf_t *a_conf, char *line, int *section) {
  /* Testing the first character is enough because the reader has already removed leading blanks. */
  if (line[0] == '[') return zlog_conf_enter_section(a_conf, line, section);
  int rc = zlog_conf_parse_section_line(a_conf, line, *section);
  /* Lax mode forgives only the result 1. A bad section header returns above and fails in either
     mode. */
  if (rc == 1 && !a_conf->strict_init) return 0;
  return rc ? -1 : 0;
}

/* Cuts the line at the first '#' outside double quotes. */
static void zlog_conf_cut_comment(char *line) {
  /* Each double quote flips the state and a backslash does not escape one. In the text "a#b" # c
     the first '#' is kept and the cut falls at the second. */
  int in_quotes = 0;
  for (char *p = line; *p; p++) {
    if (*p == '"') {
      in_quotes = !in_quotes;
    } else if (*p == '#' && !in_quotes) {
      *p = '\0';
      return;
    }
  }
}

static int zlog_conf_build_with_file(zlog_conf_t *a_conf) {
  struct stat st;
  int fd = zlog_conf_open_trusted(a_conf->file, &st);
  if (fd < 0) return -1;
  struct tm local;
  localtime_r(&st.st_mtime, &local);
  strftime(a_conf->mtime, sizeof(a_conf->mtime), "%F %T", &local);

  /* From here the stream owns the descriptor and fclose closes it; only when fdopen fails must it
     be closed by hand. */
  FILE *fp = fdopen(fd, "r");
  if (!fp) {
    zc_error("open configure file[%s] fail", a_conf->file);
    close(fd);
    return -1;
  }

  char line[MAXLEN_CFG_LINE + 1];
  char *pline = line; /* where the next read goes: past a continued part */
  long line_no = 0;
  int section = SECTION_NONE;
  int rc = 0;
  /* The room shrinks by what a continued line already holds. A backslash counts up to offset 4066,
     so at least 4097 - 4066 = 31 bytes remain for the next part. */
  while (fgets(pline, (int)(sizeof(line) - (size_t)(pline - line)), fp)) {
    line_no++;
    size_t len = strlen(pline);
    if (len && pline[len - 1] == '\n') pline[--len] = '\0';

    char *p = pline;
    while (isspace((unsigned char)*p)) p++;
    /* pline is not reset, so a blank or comment line between the parts of a continued line does
       not end it. */
    if (*p == '\0' || *p == '#') continue;
    if (p != pline) {
      len -= (size_t)(p - pline);
      /* The move takes len + 1 bytes to bring the NUL along. It also strips the indentation of a
         continuation part. */
      memmove(pline, p, len + 1);
    }

    /* The skip above guarantees at least one visible character, so len is not zero and this points
       inside the buffer. */
    char *last = pline + len - 1;
    while (last > line && isspace((unsigned char)*last)) last--;
    if (*last == '\\' && last - line <= ZLOG_CONF_MAX_CONTINUATION) {
      while (last > line && isspace((unsigned char)last[-1])) last--;
      *last = '\0';
      /* The next part overwrites the backslash and the blanks before it, so the parts join with no
         space: "*.* \" followed by "  >stdout" becomes "*.*>stdout". */
      pline = last;
      continue;
    }
    last[1] = '\0';
    pline = line;

    /* Comments are cut after joining, so quotes may span continued parts. */
    zlog_conf_cut_comment(line);
    if (zlog_conf_parse_line(a_conf, line, &section)) {
      zc_error("parse configure file[%s]line_no[%ld] fail", a_conf->file, line_no);
      zc_error("line[%s]", line);
      rc = -1;
      break;
    }
  }
  fclose(fp);
  return rc;
}

zlog_conf_t *zlog_conf_new(const char *config) {
  /* An empty argument counts as none, and the environment variable is consulted only then. */
  const char *file = (config && config[0]) ? config : getenv("VORN_LOG_CONF_PATH");
  zlog_conf_t *a_conf = zlog_conf_alloc(file);
  if (!a_conf) return NULL;

  if (file) {
    if (zlog_conf_build_with_file(a_conf)) {
      zc_error("zlog_conf_build_with_file fail");
      goto err;
    }
  } else if (zlog_conf_build_with_rule(a_conf, NULL)) {
    zc_error("zlog_conf_build_without_file fail");
    goto err;
  }
  zlog_conf_profile(a_conf, ZC_DEBUG);
  return a_conf;
err:
  zlog_conf_del(a_conf);
  return NULL;
}

/* Passes no file, so neither the environment variable nor any configuration file is read. A NULL
   or empty rule selects the built-in one. */
zlog_conf_t *zlog_conf_new_with_rule(const char *rule) {
  zlog_conf_t *a_conf = zlog_conf_alloc(NULL);
  if (!a_conf) return NULL;
  if (zlog_conf_build_with_rule(a_conf, rule)) {
    zc_error("zlog_conf_build_with_rule fail");
    zlog_conf_del(a_conf);
    return NULL;
  }
  zlog_conf_profile(a_conf, ZC_DEBUG);
  return a_conf;
}

void zlog_conf_del(zlog_conf_t *a_conf) {
  zc_assert(a_conf, );
  /* Each member is tested because this also cleans up after a construction that stopped halfway. */
  if (a_conf->rotater) zlog_rotater_del(a_conf->rotater);
  if (a_conf->levels) zlog_level_list_del(a_conf->levels);
  if (a_conf->default_format) zlog_format_del(a_conf->default_format);
  if (a_conf->formats) zc_arraylist_del(a_conf->formats);
  if (a_conf->rule_list) zc_arraylist_del(a_conf->rule_list);
  zc_debug("zlog_conf_del[%p]", (void *)a_conf);
  free(a_conf);
}

void zlog_conf_profile(zlog_conf_t *a_conf, int flag) {
  zc_assert(a_conf, );
  zc_profile(flag, "-conf[%p]-", (void *)a_conf);
  zc_profile(flag, "--global--");
  zc_profile(flag, "---file[%s],mtime[%s]---", a_conf->file, a_conf->mtime);
  zc_profile(flag, "---strict init[%d]---", a_conf->strict_init);
  zc_profile(flag, "---buffer min[%ld]---", (long)a_conf->buf_size_min);
  zc_profile(flag, "---buffer max[%ld]---", (long)a_conf->buf_size_max);
  if (a_conf->default_format) {
    zc_profile(flag, "---default_format---");
    zlog_format_profile(a_conf->default_format, flag);
  }
  zc_profile(flag, "---file perms[0%o]---", a_conf->file_perms);
  zc_profile(flag, "---reload conf period[%ld]---", (long)a_conf->reload_conf_period);
  zc_profile(flag, "---fsync period[%ld]---", (long)a_conf->fsync_period);
  zc_profile(flag, "---rotate lock file[%s]---", a_conf->rotate_lock_file);
  if (a_conf->rotater) zlog_rotater_profile(a_conf->rotater, flag);
  if (a_conf->levels) zlog_level_list_profile(a_conf->levels, flag);
  if (a_conf->formats) {
    zc_profile(flag, "--format list[%p]--", (void *)a_conf->formats);
    for (int i = 0; i < a_conf->formats->len; i++) {
      zlog_format_profile(a_conf->formats->array[i], flag);
    }
  }
  if (a_conf->rule_list) {
    zc_profile(flag, "--rule_list[%p]--", (void *)a_conf->rule_list);
    for (int i = 0; i < a_conf->rule_list->len; i++) {
      zlog_rule_profile(a_conf->rule_list->array[i], flag);
    }
  }
}
