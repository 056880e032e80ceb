/*
 * Turns one configuration line, a selector followed by an action, into a rule, then matches,
 * filters and releases that rule. The selector gives the category, the comparison and the level;
 * the action's first character picks the parser that fills the target fields and sets the output
 * function pointer. Logging later goes through zlog_rule_output, which tests the level and calls
 * that pointer. A parser that fails leaves a partly filled rule which zlog_rule_del can still
 * release, so resources are stored in the rule as soon as they exist. Record rules also need
 * zlog_rule_set_record before they can deliver anything.
 */
#include "zlog/rule.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "level_bitmap.h"
#include "rule_output.h"
#include "zc_defs.h"
#include "zlog/format.h"
#include "zlog/level_list.h"
#include "zlog/record.h"
#include "zlog/spec.h"
#include "zlog/zc_util.h"

/* A piece of the rule line; not NUL-terminated. */
typedef struct {
  /* Borrowed from the text being parsed and owned by nobody here. Whatever the rule keeps is
     copied into its own buffers, and messages print a piece with "%.*s" because no terminator
     follows it. */
  const char *str;
  size_t len;
} zlog_rule_piece_t;

/* Stops at end when only spaces remain, so a caller sees an empty piece and never a pointer past
   the text. The cast matters because isspace is undefined for negative char values. */
static const char *zlog_rule_skip_space(const char *p, const char *end) {
  while (p < end && isspace((unsigned char)*p)) p++;
  return p;
}

static const char *zlog_rule_skip_word(const char *p, const char *end) {
  while (p < end && !isspace((unsigned char)*p)) p++;
  return p;
}

static const char *zlog_rule_end(zlog_rule_piece_t piece) { return piece.str + piece.len; }

/* Text after the prefix is accepted, so "stdout" followed by trailing spaces still matches. */
static int zlog_rule_starts_with(zlog_rule_piece_t piece, const char *prefix) {
  size_t len = strlen(prefix);
  return piece.len >= len && memcmp(piece.str, prefix, len) == 0;
}

/* Used both when the bitmap is filled and when a record is output, so the two agree. With '.' and
   level 20, levels 20 and above pass; with '=' only 20 does, and with '!' everything but 20. */
static int zlog_rule_accepts(const zlog_rule_t *a_rule, int level) {
  switch (a_rule->compare) {
    case '*':
      return 1;
    case '.':
      return level >= a_rule->level;
    case '=':
      return level == a_rule->level;
    default: /* '!' */
      return level != a_rule->level;
  }
}

/* Splits at the first '.', so "aa_.=INFO" gives category "aa_", comparison '=' and level name
   "INFO". The level name must be known to the list, otherwise the rule is refused. */
static int zlog_rule_parse_selector(zlog_rule_t *a_rule, zlog_rule_piece_t selector,
                                    zc_arraylist_t *levels) {
  const char *dot = memchr(selector.str, '.', selector.len);
  /* Without a dot the length stays 0, so a missing dot and an empty category end in the same error
     below. */
  size_t category_len = dot ? (size_t)(dot - selector.str) : 0;
  zlog_rule_piece_t level = {NULL, 0};
  if (dot) {
    level.str = dot + 1;
    level.len = selector.len - category_len - 1;
  }
  if (category_len == 0 || level.len == 0) {
    zc_error("sscanf [%.*s] fail, category or level is null", (int)selector.len, selector.str);
    return -1;
  }
  for (size_t i = 0; i < category_len; i++) {
    char c = selector.str[i];
    if (!isalnum((unsigned char)c) && c != '_' && c != '*' && c != '!') {
      zc_error("category name[%.*s] character is not in [a-Z][0-9][_!*]", (int)category_len,
               selector.str);
      return -1;
    }
  }
  /* The selector is one word of a line, which the category field holds. */
  if (category_len > MAXLEN_CFG_LINE || level.len > MAXLEN_CFG_LINE) {
    zc_error("selector[%.*s] too long", (int)selector.len, selector.str);
    return -1;
  }
  /* The terminator comes from the calloc in zlog_rule_new, which zeroed the whole rule. */
  memcpy(a_rule->category, selector.str, category_len);

  /* A plain level name means "this level and above". '=' and '!' are cut off before the name is
     looked up, while '*' stays part of it, so the list has to resolve that name too. */
  a_rule->compare = '.';
  if (level.str[0] == '=' || level.str[0] == '!') {
    a_rule->compare = level.str[0];
    level.str++;
    level.len--;
  } else if (level.str[0] == '*') {
    a_rule->compare = '*';
  }
  /* The lookup takes a C string, and the piece has no terminator of its own. */
  char level_name[MAXLEN_CFG_LINE + 1];
  memcpy(level_name, level.str, level.len);
  level_name[level.len] = '\0';
  a_rule->level = zlog_level_list_atoi(levels, level_name);
  /* Comparisons and the bitmap are defined for the levels of the list. */
  if (a_rule->level < 0) {
    zc_error("level[%s] is not defined, rule refused", level_name);
    return -1;
  }
  /* Sets one bit for each accepted level from 0 to 255. With '.' and level 100, bits 100 to 255
     are set. Bits are only added, which relies on the bitmap starting zeroed. */
  for (int l = 0; l < 256; l++) {
    if (zlog_rule_accepts(a_rule, l)) zlog_level_bitmap_set(a_rule->level_bitmap, l);
  }
  return 0;
}

/* Compares lengths first, so "simple" does not match a format named "simple2". The first of
   several equal names wins. The result is borrowed: the rule keeps the pointer and zlog_rule_del
   does not free it, so the format must outlive the rule. */
static zlog_format_t *zlog_rule_find_format(zc_arraylist_t *formats, zlog_rule_piece_t name) {
  for (int i = 0; i < formats->len; i++) {
    zlog_format_t *a_format = formats->array[i];
    if (strlen(a_format->name) == name.len && memcmp(a_format->name, name.str, name.len) == 0) {
      return a_format;
    }
  }
  return NULL;
}

static void zlog_rule_release_spec(void *a_spec) { zlog_spec_del(a_spec); }

/* Cuts the path into specs, each zlog_spec_new call reporting through next where the following one
   starts. On failure the partial list stays in *specs, which is a field of the rule, and
   zlog_rule_del releases it. */
static int zlog_rule_parse_specs(char *path, zc_arraylist_t **specs, int *time_cache_count) {
  *specs = zc_arraylist_new(zlog_rule_release_spec);
  if (!*specs) {
    zc_error("zc_arraylist_new fail");
    return -1;
  }
  for (char *p = path, *next = NULL; *p; p = next) {
    zlog_spec_t *a_spec = zlog_spec_new(p, &next, time_cache_count);
    if (!a_spec) {
      zc_error("zlog_spec_new fail");
      return -1;
    }
    if (zc_arraylist_add(*specs, a_spec)) {
      /* The list has not taken this spec, so releasing the list later would not reach it. */
      zlog_spec_del(a_spec);
      zc_error("zc_arraylist_add fail");
      return -1;
    }
  }
  return 0;
}

/* Reads the path between the opening quote at the start of `text` and the
 * last quote of `text` into `dst` (MAXLEN_PATH + 1 bytes), replaces its
 * environment references and, when conversions remain, cuts it into specs.
 * `field` names the path in the length message. */
static int zlog_rule_parse_path(zlog_rule_piece_t text, char *dst, zc_arraylist_t **specs,
                                int *time_cache_count, const char *field) {
  /* The search starts after the opening quote, so a lone quote is not taken for its own match. The
     last quote wins, which lets the path itself contain quotes; text behind it is ignored. */
  const char *close = NULL;
  for (const char *p = text.str + 1; p < zlog_rule_end(text); p++) {
    if (*p == '"') close = p;
  }
  if (!close) {
    zc_error("matching \" not found in conf line[%.*s]", (int)text.len, text.str);
    return -1;
  }
  /* For "a.log" in quotes the closing quote is 6 past the opening one, which gives a length of 5. */
  size_t len = (size_t)(close - text.str - 1);
  if (len > MAXLEN_PATH) {
    zc_error("%s too long %ld > %ld", field, (long)len, (long)MAXLEN_PATH);
    return -1;
  }
  memcpy(dst, text.str + 1, len);
  dst[len] = '\0';
  if (zc_str_replace_env(dst, MAXLEN_PATH + 1)) {
    zc_error("zc_str_replace_env fail");
    return -1;
  }
  /* Tested after the environment references were replaced, so a '%' that came from a variable's
     value also makes the path dynamic. Without one, *specs stays NULL, and callers read that as a
     fixed path. */
  if (!strchr(dst, '%')) return 0;
  return zlog_rule_parse_specs(dst, specs, time_cache_count);
}

/* The "%d" of the options: a sign and digits, saturating to an int; no
 * digits leave `count` as it is. */
static void zlog_rule_read_count(const char *p, const char *end, int *count) {
  int negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) p++;
  if (p == end || !isdigit((unsigned char)*p)) return;
  long long value = 0;
  for (; p < end && isdigit((unsigned char)*p); p++) {
    /* Digits stop being added once the value exceeds INT_MAX. The largest result is then INT_MAX *
       10 + 9, which fits a long long, and further digits are only skipped. */
    if (value <= INT_MAX) value = value * 10 + (*p - '0');
  }
  if (value > INT_MAX) value = INT_MAX;
  *count = (int)(negative ? -value : value);
}

/* The options of a file output: a size, then optionally '*' and a count. */
static void zlog_rule_parse_archive_limits(zlog_rule_t *a_rule, zlog_rule_piece_t options) {
  /* For 10MB * 3 the size text is "10MB" and the count is 3. Options that do not begin with a size
     character leave both limits at 0, and so does an empty piece. */
  const char *p = options.str;
  const char *end = zlog_rule_end(options);
  const char *size_end = p;
  while (size_end < end && *size_end && strchr("0123456789MmKkBb", *size_end)) size_end++;
  if (size_end == p) return;

  char size_text[MAXLEN_CFG_LINE + 1];
  size_t size_len = (size_t)(size_end - p);
  if (size_len > MAXLEN_CFG_LINE) size_len = MAXLEN_CFG_LINE;
  memcpy(size_text, p, size_len);
  size_text[size_len] = '\0';
  size_t size = zc_parse_byte_size(size_text);
  /* The field is a signed long, so a larger size is capped instead of turning negative. */
  a_rule->archive_max_size = size > LONG_MAX ? LONG_MAX : (long)size;

  p = zlog_rule_skip_space(size_end, end);
  if (p < end && *p == '*') {
    zlog_rule_read_count(zlog_rule_skip_space(p + 1, end), end, &a_rule->archive_max_count);
  }
}

/* Handles a quoted path with an optional '-' in front, and options holding the limits and a quoted
   archive path. The file is opened last, after the checks on the text, so a refused line creates
   no file. */
static int zlog_rule_parse_file(zlog_rule_t *a_rule, zlog_rule_piece_t word,
                                zlog_rule_piece_t options, int *time_cache_count) {
  if (word.str[0] == '-') {
    /* zlog_rule_open adds these flags to each open. Since O_SYNC makes each write wait for the
       disk, the period is set to 0, which turns off the counted fsync in the output functions. */
    a_rule->open_flags = O_SYNC;
    a_rule->fsync_period = 0;
    word.str++;
    word.len--;
    if (word.len == 0 || word.str[0] != '"') {
      zc_error(" - must set before a file output");
      return -1;
    }
  }
  if (zlog_rule_parse_path(word, a_rule->file_path, &a_rule->path_specs, time_cache_count,
                           "file_path")) {
    zc_error("zlog_rule_parse_path fail");
    return -1;
  }
  if (options.str) {
    zlog_rule_parse_archive_limits(a_rule, options);
    /* What stands between the limits and the quote is not examined. Without a quote, archive_path
       stays empty and archive_specs NULL. */
    const char *quote = memchr(options.str, '"', options.len);
    if (quote) {
      zlog_rule_piece_t archive = {quote, (size_t)(zlog_rule_end(options) - quote)};
      if (zlog_rule_parse_path(archive, a_rule->archive_path, &a_rule->archive_specs,
                               time_cache_count, "file_path")) {
        zc_error("zlog_rule_parse_path fail");
        return -1;
      }
      const char *mark = strchr(a_rule->archive_path, '#');
      if (!mark || (!strchr(mark, 'r') && !strchr(mark, 's'))) {
        zc_error("archive_path must contain #r or #s");
        return -1;
      }
    }
  }

  /* The size alone decides on rotation. An archive path given without a size is still parsed and
     checked, but the rule writes to a single file. */
  int rotate = a_rule->archive_max_size > 0;
  /* A dynamic path's directories are made when its rendered file is first
   * opened, not from the pattern text. */
  if (a_rule->path_specs) {
    a_rule->output =
        rotate ? zlog_rule_output_dynamic_file_rotate : zlog_rule_output_dynamic_file_single;
    return 0;
  }
  /* A fixed path is opened while the configuration is read, so a file that cannot be opened
     refuses the rule at once. The single-file output writes through this descriptor; the rotating
     one opens the path anew for each record and leaves this one held until zlog_rule_del. */
  int fd = zlog_rule_open(a_rule, a_rule->file_path);
  if (fd < 0) return -1;
  /* Must be stored before output is set, because zlog_rule_del takes a static file output as the
     sign that kept_fd is an open descriptor. */
  a_rule->kept_fd = fd;
  a_rule->output =
      rotate ? zlog_rule_output_static_file_rotate : zlog_rule_output_static_file_single;
  return 0;
}

static const struct {
  const char *name;
  int facility;
} zlog_syslog_facilities[] = {
    {"LOG_LOCAL0", LOG_LOCAL0}, {"LOG_LOCAL1", LOG_LOCAL1}, {"LOG_LOCAL2", LOG_LOCAL2},
    {"LOG_LOCAL3", LOG_LOCAL3}, {"LOG_LOCAL4", LOG_LOCAL4}, {"LOG_LOCAL5", LOG_LOCAL5},
    {"LOG_LOCAL6", LOG_LOCAL6}, {"LOG_LOCAL7", LOG_LOCAL7}, {"LOG_USER", LOG_USER},
};

/* Any letter case, with or without the "LOG_" of the macro's name. */
static int zlog_rule_is_facility(const char *name, zlog_rule_piece_t text) {
  /* The first pass compares the full name, the second the name without its first four characters,
     so "LOG_LOCAL3" and "local3" both match. The lengths must be equal, which keeps "LOCAL" from
     matching. */
  for (int pass = 0; pass < 2; pass++, name += strlen("LOG_")) {
    if (strlen(name) == text.len && strncasecmp(name, text.str, text.len) == 0) return 1;
  }
  return 0;
}

/* Needs the facility as the option text, as in >syslog, LOG_LOCAL0. The whole text up to the ';'
   is compared, not only its first word. */
static int zlog_rule_parse_syslog(zlog_rule_t *a_rule, zlog_rule_piece_t options) {
  if (!options.str || options.len == 0) {
    zc_error("facility is null or 0");
    zc_error("-187 get");
    return -1;
  }
  size_t count = sizeof(zlog_syslog_facilities) / sizeof(zlog_syslog_facilities[0]);
  size_t i = 0;
  while (i < count && !zlog_rule_is_facility(zlog_syslog_facilities[i].name, options)) i++;
  if (i == count) {
    zc_error("wrong syslog facility[%.*s], must in LOG_LOCAL[0-7] or LOG_USER", (int)options.len,
             options.str);
    zc_error("-187 get");
    return -1;
  }
  a_rule->syslog_facility = zlog_syslog_facilities[i].facility;
  /* The connection is shared by the whole process. The facility given here is only a default,
     since zlog_rule_output_syslog combines the rule's own facility with the level in each call. */
  openlog(NULL, LOG_PID | LOG_NDELAY | LOG_NOWAIT, LOG_USER);
  a_rule->output = zlog_rule_output_syslog;
  return 0;
}

static int zlog_rule_parse_memlog(zlog_rule_t *a_rule, zlog_rule_piece_t path,
                                  zlog_rule_piece_t options, zlog_rule_piece_t output) {
  /* The output word ends at the first ','; a path holding one would be
   * cut into the name of another file. */
  if (options.str) {
    zc_error("memlog path in [%.*s] must not contain ','", (int)output.len, output.str);
    return -1;
  }
  if (path.len > MAXLEN_PATH) {
    zc_error("memlog path too long %ld > %ld", (long)path.len, (long)MAXLEN_PATH);
    return -1;
  }
  /* The file is optional. With nothing after "memlog:" file_path stays empty, and no directory or
     file is touched here. */
  memcpy(a_rule->file_path, path.str, path.len);
  a_rule->output = zlog_rule_output_memlog;
  if (path.len == 0) return 0;
  auto_create_dir(a_rule->file_path);
  /* The file holds what the buffers gave since this rule was built. It is
   * emptied through the descriptor that was checked, never by its name, and
   * only when it is a regular file (a FIFO planted there does not block). */
  int fd = open(a_rule->file_path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  /* The open does not create the file, so a missing one is the normal first start and goes
     unreported. Other failures are logged, yet the rule is kept. */
  if (fd < 0) {
    if (errno != ENOENT) zc_error("open file[%s] fail, errno[%d]", a_rule->file_path, errno);
    return 0;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && ftruncate(fd, 0)) {
    zc_error("ftruncate file[%s] fail, errno[%d]", a_rule->file_path, errno);
  }
  close(fd);
  return 0;
}

static int zlog_rule_parse_stream(zlog_rule_t *a_rule, zlog_rule_piece_t output,
                                  zlog_rule_piece_t word, zlog_rule_piece_t options) {
  /* Drops the '>'. The name must follow it directly, because spaces are not skipped here. */
  zlog_rule_piece_t name = {word.str + 1, word.len - 1};
  if (zlog_rule_starts_with(name, "syslog")) return zlog_rule_parse_syslog(a_rule, options);
  if (zlog_rule_starts_with(name, "stdout")) {
    a_rule->output = zlog_rule_output_stdout;
    return 0;
  }
  if (zlog_rule_starts_with(name, "stderr")) {
    a_rule->output = zlog_rule_output_stderr;
    return 0;
  }
  if (zlog_rule_starts_with(name, "memlog:")) {
    zlog_rule_piece_t path = {name.str + 7, name.len - 7};
    return zlog_rule_parse_memlog(a_rule, path, options, output);
  }
  zc_error("[%.*s]the string after is not syslog, stdout or stderr", (int)output.len, output.str);
  return -1;
}

/* Takes the whole output and not the word before the comma, so a command such as cut -d, -f1 keeps
   its commas. A ';' still ends it, because the action was split there first. */
static int zlog_rule_parse_pipe(zlog_rule_t *a_rule, zlog_rule_piece_t output) {
  char command[MAXLEN_CFG_LINE + 1];
  size_t len = output.len - 1;
  if (len > MAXLEN_CFG_LINE) {
    zc_error("pipe command too long %ld > %ld", (long)len, (long)MAXLEN_CFG_LINE);
    return -1;
  }
  memcpy(command, output.str + 1, len);
  command[len] = '\0';
  /* "e": the write end stays out of programs the host starts later, which
   * would otherwise keep the command from ever reading its end. */
  a_rule->pipe_stream = popen(command, "we");
  if (!a_rule->pipe_stream) {
    zc_error("popen fail, errno[%d]", errno);
    return -1;
  }
  /* The stream is already in the rule, so if fileno fails zlog_rule_del still closes it. Records
     are written to the descriptor directly and bypass the stream's buffer. */
  a_rule->pipe_fd = fileno(a_rule->pipe_stream);
  if (a_rule->pipe_fd < 0) {
    zc_error("fileno fail, errno[%d]", errno);
    return -1;
  }
  a_rule->output = zlog_rule_output_pipe;
  return 0;
}

/* Reads a name after '$', with spaces allowed between them, and an optional quoted path. Only the
   name is stored; the function it stands for is attached later by zlog_rule_set_record. */
static int zlog_rule_parse_record(zlog_rule_t *a_rule, zlog_rule_piece_t word,
                                  zlog_rule_piece_t options, int *time_cache_count) {
  const char *name = zlog_rule_skip_space(word.str + 1, zlog_rule_end(word));
  size_t name_len = (size_t)(zlog_rule_skip_word(name, zlog_rule_end(word)) - name);
  if (name_len > MAXLEN_PATH) {
    zc_error("record name too long %ld > %ld", (long)name_len, (long)MAXLEN_PATH);
    return -1;
  }
  memcpy(a_rule->record_name, name, name_len);
  /* A comma with nothing behind it counts as no path, but other text without a quote is refused. */
  if (options.str && options.len > 0) {
    const char *quote = memchr(options.str, '"', options.len);
    if (!quote) {
      zc_error("record_path not start with \", [%.*s]", (int)options.len, options.str);
      return -1;
    }
    zlog_rule_piece_t path = {quote, (size_t)(zlog_rule_end(options) - quote)};
    if (zlog_rule_parse_path(path, a_rule->record_path, &a_rule->path_specs, time_cache_count,
                             "record_path")) {
      return -1;
    }
  }
  a_rule->output =
      a_rule->path_specs ? zlog_rule_output_dynamic_record : zlog_rule_output_static_record;
  return 0;
}

/* Splits at the first ';' into output and format name, then splits the output at its first ','
   into word and options. In "a.log", 10MB*3; simple the word is the quoted path, the options are
   10MB*3 and the format is simple. A quoted path gets no exemption, so it cannot contain either
   character. */
static int zlog_rule_parse_action(zlog_rule_t *a_rule, zlog_rule_piece_t action,
                                  zlog_format_t *default_format, zc_arraylist_t *formats,
                                  int *time_cache_count) {
  const char *end = zlog_rule_end(action);
  const char *semicolon = memchr(action.str, ';', action.len);
  zlog_rule_piece_t output = {action.str, semicolon ? (size_t)(semicolon - action.str) : action.len};
  const char *comma = memchr(output.str, ',', output.len);
  zlog_rule_piece_t word = {output.str, comma ? (size_t)(comma - output.str) : output.len};
  if (word.len == 0) {
    zc_error("sscanf [%.*s] fail", (int)action.len, action.str);
    return -1;
  }
  /* No comma: no options at all; a comma and nothing after: empty ones. */
  zlog_rule_piece_t options = {NULL, 0};
  if (comma) {
    options.str = zlog_rule_skip_space(comma + 1, zlog_rule_end(output));
    options.len = (size_t)(zlog_rule_end(output) - options.str);
  }

  zlog_rule_piece_t format_name = {NULL, 0};
  if (semicolon) {
    format_name.str = zlog_rule_skip_space(semicolon + 1, end);
    format_name.len = (size_t)(zlog_rule_skip_word(format_name.str, end) - format_name.str);
  }
  /* An omitted name falls back to the default, while a name that is not in the list refuses the
     rule. */
  if (format_name.len == 0) {
    zc_debug("no format specified, use default");
    a_rule->format = default_format;
  } else {
    a_rule->format = zlog_rule_find_format(formats, format_name);
    if (!a_rule->format) {
      zc_error("in conf file can't find format[%.*s], pls check", (int)format_name.len,
               format_name.str);
      return -1;
    }
  }

  switch (word.str[0]) {
    case '"':
    case '-':
      return zlog_rule_parse_file(a_rule, word, options, time_cache_count);
    case '>':
      return zlog_rule_parse_stream(a_rule, output, word, options);
    case '|':
      return zlog_rule_parse_pipe(a_rule, output);
    case '$':
      return zlog_rule_parse_record(a_rule, word, options, time_cache_count);
    default:
      zc_error("the 1st char[%c] of file_path[%.*s] is wrong", word.str[0], (int)word.len,
               word.str);
      return -1;
  }
}

/* The returned rule belongs to the caller and is released with zlog_rule_del. NULL means the line
   was refused and everything acquired for it has been released. */
zlog_rule_t *zlog_rule_new(const char *line, zc_arraylist_t *levels,
                           zlog_format_t *default_format, zc_arraylist_t *formats,
                           unsigned int file_perms, size_t fsync_period,
                           int *time_cache_count) {
  zc_assert(line, NULL);
  zc_assert(default_format, NULL);
  zc_assert(formats, NULL);
  zlog_rule_t *a_rule = calloc(1, sizeof(*a_rule));
  if (!a_rule) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  /* Set before the action is parsed: opening a static file uses the permissions, and a leading '-'
     must be able to override the period. */
  a_rule->file_perms = file_perms;
  a_rule->fsync_period = fsync_period;

  const char *end = line + strlen(line);
  const char *selector = zlog_rule_skip_space(line, end);
  const char *selector_end = zlog_rule_skip_word(selector, end);
  const char *action = zlog_rule_skip_space(selector_end, end);
  int rv = -1;
  if (selector == selector_end) {
    zc_error("sscanf [%s] fail, selector", line);
  } else {
    zlog_rule_piece_t selector_piece = {selector, (size_t)(selector_end - selector)};
    zlog_rule_piece_t action_piece = {action, (size_t)(end - action)};
    rv = zlog_rule_parse_selector(a_rule, selector_piece, levels);
    if (rv == 0) {
      rv = zlog_rule_parse_action(a_rule, action_piece, default_format, formats,
                                  time_cache_count);
    }
  }
  /* Releasing a half-built rule works because calloc cleared the fields and output is set only
     once its resource is stored. */
  if (rv) {
    zlog_rule_del(a_rule);
    return NULL;
  }
  zlog_rule_profile(a_rule, ZC_DEBUG);
  return a_rule;
}

/* The output function serves as the mark of ownership. A separate test is needed because a cleared
   kept_fd is 0, which is a valid descriptor. */
static int zlog_rule_keeps_fd(const zlog_rule_t *a_rule) {
  return a_rule->output == zlog_rule_output_static_file_single ||
         a_rule->output == zlog_rule_output_static_file_rotate;
}

static int zlog_rule_is_record(const zlog_rule_t *a_rule) {
  return a_rule->output == zlog_rule_output_static_record ||
         a_rule->output == zlog_rule_output_dynamic_record;
}

/* The rule must no longer be in use by a thread that is logging. The format and the record
   function are borrowed and stay untouched. */
void zlog_rule_del(zlog_rule_t *a_rule) {
  zc_assert(a_rule, );
  zc_arraylist_del(a_rule->path_specs);
  if (zlog_rule_keeps_fd(a_rule) && close(a_rule->kept_fd)) {
    zc_error("close fail, maybe cause by write, errno[%d]", errno);
  }
  /* pclose closes the write end and then waits for the command to exit, so a command that keeps
     running after its input ends holds up this call. */
  if (a_rule->pipe_stream && pclose(a_rule->pipe_stream) == -1) {
    zc_error("pclose fail, errno[%d]", errno);
  }
  zc_arraylist_del(a_rule->archive_specs);
  zc_debug("zlog_rule_del[%p]", (void *)a_rule);
  free(a_rule);
}

void zlog_rule_profile(zlog_rule_t *a_rule, int flag) {
  zc_assert(a_rule, );
  zc_profile(flag, "---rule:[%p][%s%c%d]-[%d,%d][%s,%p,%d:%ld*%d~%s][%d][%d][%s:%s:%p];[%p]---",
             (void *)a_rule, a_rule->category, a_rule->compare, a_rule->level,
             (int)a_rule->file_perms, a_rule->open_flags, a_rule->file_path,
             (void *)a_rule->path_specs, a_rule->kept_fd, a_rule->archive_max_size,
             a_rule->archive_max_count, a_rule->archive_path, a_rule->pipe_fd,
             a_rule->syslog_facility, a_rule->record_name, a_rule->record_path,
             (void *)a_rule->record, (void *)a_rule->format);
  if (!a_rule->path_specs) return;
  for (int i = 0; i < a_rule->path_specs->len; i++) {
    zlog_spec_profile(a_rule->path_specs->array[i], flag);
  }
}

/* A rule category of "*" matches every name. "aa_" has length 3: "aa_x" matches on all three
   characters, "aa" has length 2 and matches without the underscore, and "aab" fails both tests. */
int zlog_rule_match_category(zlog_rule_t *a_rule, const char *category) {
  zc_assert(a_rule, -1);
  zc_assert(category, -1);
  if (strcmp(a_rule->category, "*") == 0 || strcmp(a_rule->category, category) == 0) return 1;
  /* "aa_" serves aa, aa_x and aa_x_y. */
  size_t len = strlen(a_rule->category);
  if (len > 0 && a_rule->category[len - 1] == '_') {
    if (strncmp(a_rule->category, category, len) == 0) return 1;
    if (strlen(category) == len - 1 && strncmp(a_rule->category, category, len - 1) == 0) {
      return 1;
    }
  }
  return 0;
}

/* The test is for exactly "!", a category that zlog_rule_match_category does not spread to other
   names. */
int zlog_rule_is_wastebin(zlog_rule_t *a_rule) {
  zc_assert(a_rule, -1);
  return strcmp(a_rule->category, "!") == 0;
}

/* A name not found in the table is no error here. The record stays NULL, and each later output
   through this rule reports that and fails. */
int zlog_rule_set_record(zlog_rule_t *a_rule, zc_hashtable_t *records) {
  zc_assert(a_rule, -1);
  zc_assert(records, -1);
  if (!zlog_rule_is_record(a_rule)) return 0;
  zlog_record_t *a_record = zc_hashtable_get(records, a_rule->record_name);
  if (a_record) a_rule->record = a_record->output;
  return 0;
}

/* A level the rule does not accept returns 0, the same as a successful output. The pointer needs
   no check, because zlog_rule_new returns only rules whose parser has set it. */
int zlog_rule_output(zlog_rule_t *a_rule, zlog_thread_t *a_thread) {
  zc_assert(a_rule, -1);
  zc_assert(a_thread, -1);
  if (!zlog_rule_accepts(a_rule, a_thread->event->level)) return 0;
  return a_rule->output(a_rule, a_thread);
}

/* Makes the parent directories of a file and never its last component. For /var/log/a.log it makes
   /var and then /var/log. Success therefore does not mean that the directories exist. */
int auto_create_dir(const char *path) {
  zc_assert(path, -1);
  size_t len = strlen(path);
  char *dir = calloc(1, len + 1);
  if (!dir) {
    zc_error("calloc fail, errno[%d]", errno);
    return -1;
  }
  /* Each failure (an existing directory, no permission) is left to the
   * open that follows to report. */
  for (size_t i = 0; i < len; i++) {
    /* At this point dir holds the path up to but not including the slash, terminated by the zeroes
       from calloc. A leading slash is passed over because nothing precedes it. */
    if (path[i] == '/' && i > 0) mkdir(dir, 0755);
    dir[i] = path[i];
  }
  free(dir);
  return 0;
}
