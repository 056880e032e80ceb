/*
 * Turns a configuration pattern into specs and writes log records through them. zlog_spec_new
 * takes one piece off the front of the pattern, literal text or a single conversion, and hands
 * back where the next piece begins, so a caller walks the pattern by repeated calls. A spec
 * carries a write_buf function that makes the text and gen functions that direct it to the
 * thread's message, path or archive path buffer, by way of a scratch buffer when a width is given.
 * Writers read the thread's event, which also keeps the clock, the process id and formatted times,
 * so several specs share one reading.
 */
#include "zlog/spec.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "zc_defs.h"
#include "zlog/level_list.h"
#include "zlog_env.h"

/* ---- writers ---------------------------------------------------------- */

static int zlog_spec_append_text(zlog_buf_t *a_buf, const char *text) {
  return zlog_buf_append(a_buf, text, strlen(text));
}

/* The clock is read once per record, by its first conversion that needs it. */
static void zlog_spec_read_clock(zlog_event_t *a_event) {
  /* Zero seconds stands for "not read yet", so the stamp has to be cleared before a new record or
     the old time is printed again. A single reading also keeps the date and the fraction
     consistent: with two, 12:00:00 could be followed by the 000 ms of the next second. */
  if (a_event->stamp.tv_sec == 0) gettimeofday(&a_event->stamp, NULL);
}

static int zlog_spec_write_str(zlog_spec_t *a_spec, zlog_thread_t *a_thread, zlog_buf_t *a_buf) {
  (void)a_thread;
  /* The text is not copied into the spec: str points into the pattern, which must therefore
     outlive it. Only len marks the end, because the pattern runs on with the next conversion. */
  return zlog_buf_append(a_buf, a_spec->str, (size_t)a_spec->len);
}

static int zlog_spec_write_percent(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                   zlog_buf_t *a_buf) {
  (void)a_spec;
  (void)a_thread;
  return zlog_buf_append(a_buf, "%", 1);
}

static int zlog_spec_write_newline(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                   zlog_buf_t *a_buf) {
  (void)a_spec;
  (void)a_thread;
  return zlog_buf_append(a_buf, "\n", 1);
}

static int zlog_spec_write_category(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                    zlog_buf_t *a_buf) {
  (void)a_spec;
  return zlog_buf_append(a_buf, a_thread->event->category_name,
                         a_thread->event->category_name_len);
}

static int zlog_spec_write_hostname(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                    zlog_buf_t *a_buf) {
  (void)a_spec;
  return zlog_buf_append(a_buf, a_thread->event->host_name, a_thread->event->host_name_len);
}

static int zlog_spec_write_tid_hex(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                   zlog_buf_t *a_buf) {
  (void)a_spec;
  /* Both thread id writers copy text that the event already holds, so no number is formatted here. */
  return zlog_buf_append(a_buf, a_thread->event->tid_hex_str, a_thread->event->tid_hex_str_len);
}

static int zlog_spec_write_tid_long(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                    zlog_buf_t *a_buf) {
  (void)a_spec;
  return zlog_buf_append(a_buf, a_thread->event->tid_str, a_thread->event->tid_str_len);
}

/* Works in two cached stages, both keyed by the second. The broken-down local time is shared by
   the time specs of an event, while the finished text has a slot per spec because the formats
   differ. With two time conversions, ten records within one second cost one localtime_r and two
   strftime calls. */
static int zlog_spec_write_time(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                zlog_buf_t *a_buf) {
  zlog_event_t *a_event = a_thread->event;
  /* The index is given out at parse time but the slots are made with the event, so an event built
     for a smaller count must be refused. With a count of 2, indexes 0 and 1 are valid and 2 lies
     past the slots. */
  if (a_spec->time_cache_index >= a_event->time_cache_count) {
    zc_error("time_cache_index[%d] >= time_cache_count[%d]", a_spec->time_cache_index,
             a_event->time_cache_count);
    return -1;
  }
  zlog_spec_read_clock(a_event);
  time_t sec = a_event->stamp.tv_sec;
  if (a_event->local_sec != sec) {
    /* localtime_r fills the event's own struct, whereas localtime would share one result between
       threads. */
    localtime_r(&sec, &a_event->local_tm);
    a_event->local_sec = sec;
  }
  zlog_time_cache_t *cache = &a_event->time_caches[a_spec->time_cache_index];
  if (cache->sec != sec) {
    /* strftime returns 0 when the text does not fit, and the array contents are then undefined.
       Terminating at len makes that an empty text, and storing the second keeps it from being
       tried again until the clock moves on. */
    cache->len = strftime(cache->str, sizeof(cache->str), a_spec->time_fmt, &a_event->local_tm);
    cache->str[cache->len] = '\0';
    cache->sec = sec;
  }
  return zlog_buf_append(a_buf, cache->str, cache->len);
}

static int zlog_spec_write_ms(zlog_spec_t *a_spec, zlog_thread_t *a_thread, zlog_buf_t *a_buf) {
  (void)a_spec;
  zlog_spec_read_clock(a_thread->event);
  /* The division drops the remainder: 45678 microseconds become 45, passed on with width 3 because
     the value runs from 0 to 999. */
  return zlog_buf_printf_dec32(a_buf, (uint32_t)(a_thread->event->stamp.tv_usec / 1000), 3);
}

static int zlog_spec_write_us(zlog_spec_t *a_spec, zlog_thread_t *a_thread, zlog_buf_t *a_buf) {
  (void)a_spec;
  zlog_spec_read_clock(a_thread->event);
  /* The value can reach 999999, hence the width of 6. */
  return zlog_buf_printf_dec32(a_buf, (uint32_t)a_thread->event->stamp.tv_usec, 6);
}

/* The id is read once per record; its text is made again only when it
 * changed (after a fork). */
static int zlog_spec_write_pid(zlog_spec_t *a_spec, zlog_thread_t *a_thread, zlog_buf_t *a_buf) {
  (void)a_spec;
  zlog_event_t *a_event = a_thread->event;
  /* Zero means not read for this record, so a fork is noticed only if pid is cleared between
     records. In a child, last_pid still holds the parent's id, which differs and causes the text
     to be made again. */
  if (a_event->pid == 0) {
    a_event->pid = getpid();
    if (a_event->pid != a_event->last_pid) {
      a_event->last_pid = a_event->pid;
      a_event->pid_str_len = (size_t)snprintf(a_event->pid_str, sizeof(a_event->pid_str), "%u",
                                              (unsigned int)a_event->pid);
    }
  }
  return zlog_buf_append(a_buf, a_event->pid_str, a_event->pid_str_len);
}

static int zlog_spec_write_srcfile(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                   zlog_buf_t *a_buf) {
  (void)a_spec;
  const zlog_event_t *a_event = a_thread->event;
  /* A placeholder stands in for a missing name, so the rest of the record still gets written. */
  if (!a_event->file) return zlog_spec_append_text(a_buf, "(file=null)");
  return zlog_buf_append(a_buf, a_event->file, a_event->file_len);
}

static int zlog_spec_write_srcfile_neat(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                        zlog_buf_t *a_buf) {
  (void)a_spec;
  const zlog_event_t *a_event = a_thread->event;
  if (!a_event->file) return zlog_spec_append_text(a_buf, "(file=null)");
  /* Walks back from the end to just after the last slash. For "src/a/b.c", length 9, start stops
     at 6 and the 3 bytes "b.c" are written; without a slash it reaches 0 and the whole name is
     used. */
  size_t start = a_event->file_len;
  while (start > 0 && a_event->file[start - 1] != '/') start--;
  return zlog_buf_append(a_buf, a_event->file + start, a_event->file_len - start);
}

static int zlog_spec_write_srcline(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                   zlog_buf_t *a_buf) {
  (void)a_spec;
  return zlog_buf_printf_dec64(a_buf, (uint64_t)a_thread->event->line, 0);
}

static int zlog_spec_write_srcfunc(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                   zlog_buf_t *a_buf) {
  (void)a_spec;
  const zlog_event_t *a_event = a_thread->event;
  if (!a_event->func) return zlog_spec_append_text(a_buf, "(func=null)");
  return zlog_buf_append(a_buf, a_event->func, a_event->func_len);
}

static int zlog_spec_write_level(zlog_thread_t *a_thread, zlog_buf_t *a_buf, int upper) {
  zc_assert(zlog_env_conf, -1);
  /* The level is looked up in the configuration in force at writing time, not the one the spec was
     parsed from. Both spellings are written with the same name_len, so they must be equally long. */
  zlog_level_t *a_level = zlog_level_list_get(zlog_env_conf->levels, a_thread->event->level);
  zc_assert(a_level, -1);
  return zlog_buf_append(a_buf, upper ? a_level->name_upper : a_level->name_lower,
                         a_level->name_len);
}

static int zlog_spec_write_level_uppercase(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                           zlog_buf_t *a_buf) {
  (void)a_spec;
  return zlog_spec_write_level(a_thread, a_buf, 1);
}

static int zlog_spec_write_level_lowercase(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                           zlog_buf_t *a_buf) {
  (void)a_spec;
  return zlog_spec_write_level(a_thread, a_buf, 0);
}

/* An absent key prints nothing; the record is still written. */
static int zlog_spec_write_mdc(zlog_spec_t *a_spec, zlog_thread_t *a_thread, zlog_buf_t *a_buf) {
  zlog_mdc_kv_t *a_mdc_kv = zlog_mdc_get_kv(a_thread->mdc, a_spec->mdc_key);
  if (!a_mdc_kv) {
    zc_error("zlog_mdc_get_kv key[%s] fail", a_spec->mdc_key);
    return 0;
  }
  return zlog_buf_append(a_buf, a_mdc_kv->value, a_mdc_kv->value_len);
}

/* One line per 16 bytes under a header whose labels the columns line up
 * with: the line number, the bytes in hex, then the printable bytes. */
static int zlog_spec_write_hex(const zlog_event_t *a_event, zlog_buf_t *a_buf) {
  static const char header[] =
      "\n             0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F    0123456789ABCDEF";
  static const char hex[] = "0123456789abcdef";
  /* Unsigned matters here: a byte from 0x80 up would be negative as a signed char, and its upper
     half would index before the start of hex. */
  const unsigned char *data = a_event->data;
  size_t len = a_event->data_len;

  int rc = zlog_buf_append(a_buf, header, sizeof(header) - 1);
  uint64_t line_no = 1;
  /* The length is tested at the end of the body, so even empty data gets one line, with blank
     columns. For 20 bytes, offset 0 fills a line, offset 16 gives 4 bytes and 12 blanks, and 20 <=
     32 ends the loop. */
  for (size_t offset = 0; rc == 0; offset += 16, line_no++) {
    /* Exactly 69 bytes: 3 blanks, 16 groups of 3, 2 blanks and 16 characters. It is filled
       completely and has no terminator, so it is appended by its size. After a line number 10
       wide, the 3 blanks bring the first byte under the header's first label. */
    char columns[3 + 16 * 3 + 2 + 16];
    char *p = columns;
    memcpy(p, "   ", 3);
    p += 3;
    for (size_t i = offset; i < offset + 16; i++) {
      if (i < len) {
        *p++ = hex[data[i] >> 4];
        *p++ = hex[data[i] & 0xf];
        *p++ = ' ';
      } else {
        /* A missing byte takes the same 3 columns as a real one, which keeps the character column
           in place on a short last line. */
        memset(p, ' ', 3);
        p += 3;
      }
    }
    memcpy(p, "  ", 2);
    p += 2;
    /* Bytes outside printable ASCII, 32 to 126, become dots, so a newline in the data cannot break
       the line. */
    for (size_t i = offset; i < offset + 16; i++) {
      *p++ = i >= len ? ' ' : (data[i] >= 32 && data[i] <= 126) ? (char)data[i] : '.';
    }
    rc = zlog_buf_append(a_buf, "\n", 1);
    if (rc == 0) rc = zlog_buf_printf_dec64(a_buf, line_no, 10);
    if (rc == 0) rc = zlog_buf_append(a_buf, columns, sizeof(columns));
    if (len <= offset + 16) break;
  }
  /* A negative result is a failure and a positive one means the buffer is full. The two stay apart
     because zlog_spec_gen_reformat gives up only on a negative result. */
  if (rc < 0) {
    zc_error("write hex msg fail");
    return -1;
  }
  if (rc > 0) {
    zc_error("write hex msg, buf is full");
    return 1;
  }
  return 0;
}

static int zlog_spec_write_usrmsg(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                  zlog_buf_t *a_buf) {
  (void)a_spec;
  zlog_event_t *a_event = a_thread->event;
  /* The kind decides which event fields count: data and data_len for a hex dump, format and args
     otherwise. */
  if (a_event->kind == ZLOG_HEX) {
    if (!a_event->data) return zlog_spec_append_text(a_buf, "buf=(null)");
    return zlog_spec_write_hex(a_event, a_buf);
  }
  if (!a_event->format) return zlog_spec_append_text(a_buf, "format=(null)");
  return zlog_buf_vprintf(a_buf, a_event->format, a_event->args);
}

/* ---- generators ------------------------------------------------------- */

/* A width applies to the whole text of the conversion: it is written to a
 * scratch buffer first, then cut and padded into the target. */
static int zlog_spec_gen_reformat(zlog_spec_t *a_spec, zlog_thread_t *a_thread,
                                  zlog_buf_t *scratch, zlog_buf_t *target) {
  /* Moving tail back empties the scratch buffer; without it, the text of the previous conversion
     would be written again in front of this one. */
  scratch->tail = scratch->start;
  /* When the scratch buffer fills up, the part that fitted is still cut and padded into the
     target. */
  if (a_spec->write_buf(a_spec, a_thread, scratch) < 0) {
    zc_error("a_spec->gen_buf fail");
    return -1;
  }
  return zlog_buf_adjust_append(target, scratch->start, (size_t)(scratch->tail - scratch->start),
                                a_spec->left_adjust, a_spec->min_width, a_spec->max_width);
}

/* Appends behind what earlier specs wrote, which is how a row of specs builds up one text. None of
   the gen functions empties its target, so that must happen before the first spec runs. */
static int zlog_spec_gen_msg_direct(zlog_spec_t *a_spec, zlog_thread_t *a_thread) {
  return a_spec->write_buf(a_spec, a_thread, a_thread->msg_buf);
}

static int zlog_spec_gen_path_direct(zlog_spec_t *a_spec, zlog_thread_t *a_thread) {
  return a_spec->write_buf(a_spec, a_thread, a_thread->path_buf);
}

static int zlog_spec_gen_archive_path_direct(zlog_spec_t *a_spec, zlog_thread_t *a_thread) {
  return a_spec->write_buf(a_spec, a_thread, a_thread->archive_path_buf);
}

static int zlog_spec_gen_msg_reformat(zlog_spec_t *a_spec, zlog_thread_t *a_thread) {
  return zlog_spec_gen_reformat(a_spec, a_thread, a_thread->pre_msg_buf, a_thread->msg_buf);
}

static int zlog_spec_gen_path_reformat(zlog_spec_t *a_spec, zlog_thread_t *a_thread) {
  return zlog_spec_gen_reformat(a_spec, a_thread, a_thread->pre_path_buf, a_thread->path_buf);
}

/* Shares pre_path_buf with the file path. This works because the scratch text is moved to its
   target before the call returns, so nothing in it is needed afterwards. */
static int zlog_spec_gen_archive_path_reformat(zlog_spec_t *a_spec, zlog_thread_t *a_thread) {
  return zlog_spec_gen_reformat(a_spec, a_thread, a_thread->pre_path_buf,
                                a_thread->archive_path_buf);
}

/* ---- parsing ---------------------------------------------------------- */

/* Widths above this would only pad records with blanks past any use. */
#define ZLOG_SPEC_MAX_WIDTH MAXLEN_CFG_LINE

static size_t zlog_spec_read_number(const char *p) {
  size_t n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    /* Once n passes the limit, further digits are skipped, so a long run cannot overflow and still
       fails the caller's range check. If the limit were 1000, "123456" would stop at 1234. No
       digits at all give 0. */
    if (n <= ZLOG_SPEC_MAX_WIDTH) n = n * 10 + (size_t)(*p - '0');
  }
  return n;
}

/* Reads the width text "[-]min[.max]" into the spec. */
static int zlog_spec_parse_width(zlog_spec_t *a_spec, const char *width, size_t width_len) {
  /* Text that would leave no room for the terminator is refused. */
  if (width_len >= sizeof(a_spec->print_fmt)) return -1;
  memcpy(a_spec->print_fmt, width, width_len);
  a_spec->print_fmt[width_len] = '\0';
  /* The flag is 0 or 1 and so doubles as the offset past the '-'. "-20.5" gives left adjustment,
     minimum 20 and maximum 5; ".5" gives minimum 0 and maximum 5. */
  a_spec->left_adjust = a_spec->print_fmt[0] == '-';
  a_spec->min_width = zlog_spec_read_number(a_spec->print_fmt + a_spec->left_adjust);
  const char *dot = strchr(a_spec->print_fmt, '.');
  a_spec->max_width = dot ? zlog_spec_read_number(dot + 1) : 0;
  if (a_spec->min_width > ZLOG_SPEC_MAX_WIDTH || a_spec->max_width > ZLOG_SPEC_MAX_WIDTH) {
    return -1;
  }
  /* Replaces the direct functions set by zlog_spec_new, and only once the width has been accepted. */
  a_spec->gen_msg = zlog_spec_gen_msg_reformat;
  a_spec->gen_path = zlog_spec_gen_path_reformat;
  a_spec->gen_archive_path = zlog_spec_gen_archive_path_reformat;
  return 0;
}

/* Copies the text of the "(...)" at `open` into `dst`; returns the
 * character after ')', or none after reporting. */
static char *zlog_spec_parenthesised(const char *spec_text, char *open, char *dst,
                                     size_t dst_size) {
  /* The first ')' ends the text, so it cannot contain one: "(a(b)c)" yields "a(b" and leaves "c)"
     in the pattern. A missing '(' is reported the same way, which is how an M without a key is
     refused. */
  char *close = *open == '(' ? strchr(open + 1, ')') : NULL;
  if (!close) {
    zc_error("in string[%s] can't find match ')'", spec_text);
    return NULL;
  }
  size_t len = (size_t)(close - open - 1);
  if (len >= dst_size) {
    zc_error("in string[%s] text in () longer than %d", spec_text, (int)dst_size - 1);
    return NULL;
  }
  memcpy(dst, open + 1, len);
  dst[len] = '\0';
  return close + 1;
}

/* Single-letter conversions without an argument. The time, key and two-letter forms are recognised
   before this table is searched. */
static const struct {
  char name;
  zlog_spec_write_fn write;
} zlog_spec_letters[] = {
    {'%', zlog_spec_write_percent},
    {'c', zlog_spec_write_category},
    {'F', zlog_spec_write_srcfile},
    {'f', zlog_spec_write_srcfile_neat},
    {'H', zlog_spec_write_hostname},
    {'L', zlog_spec_write_srcline},
    {'m', zlog_spec_write_usrmsg},
    {'n', zlog_spec_write_newline},
    {'p', zlog_spec_write_pid},
    {'t', zlog_spec_write_tid_hex},
    {'T', zlog_spec_write_tid_long},
    {'U', zlog_spec_write_srcfunc},
    {'V', zlog_spec_write_level_uppercase},
    {'v', zlog_spec_write_level_lowercase},
};

/* Recognises the conversion at `p`; returns where the spec ends, or none
 * after reporting. */
static char *zlog_spec_parse_conversion(zlog_spec_t *a_spec, const char *spec_text, char *p,
                                        int *time_cache_count) {
  static const char default_time_fmt[] = "%F %T";
  /* Only the lower-case letter takes a format. After "%D" a parenthesis stays in the pattern as
     literal text. */
  if (*p == 'd' || *p == 'D') {
    char *end = p + 1;
    if (*p == 'd' && p[1] == '(') {
      end = zlog_spec_parenthesised(spec_text, p + 1, a_spec->time_fmt,
                                    sizeof(a_spec->time_fmt));
      if (!end) return NULL;
    }
    /* The spec starts zeroed, so the format is empty for "%d", "%d()" and "%D" alike, and all
       three get the default. */
    if (a_spec->time_fmt[0] == '\0') {
      memcpy(a_spec->time_fmt, default_time_fmt, sizeof(default_time_fmt));
    }
    /* Hands out 0, 1, 2 and so on, leaving the counter at the number of slots an event needs.
       Specs used with the same event must draw on the same counter: two on one slot would print
       each other's format within a second. */
    a_spec->time_cache_index = (*time_cache_count)++;
    a_spec->write_buf = zlog_spec_write_time;
    return end;
  }
  if (*p == 'M') {
    a_spec->write_buf = zlog_spec_write_mdc;
    return zlog_spec_parenthesised(spec_text, p + 1, a_spec->mdc_key, sizeof(a_spec->mdc_key));
  }
  /* Must come before the table, which would take the m as the user message and leave the s as
     text. As a result "%msg" means milliseconds followed by "g". */
  if (p[0] == 'm' && p[1] == 's') {
    a_spec->write_buf = zlog_spec_write_ms;
    return p + 2;
  }
  if (p[0] == 'u' && p[1] == 's') {
    a_spec->write_buf = zlog_spec_write_us;
    return p + 2;
  }
  for (size_t i = 0; i < sizeof(zlog_spec_letters) / sizeof(zlog_spec_letters[0]); i++) {
    if (*p == zlog_spec_letters[i].name) {
      a_spec->write_buf = zlog_spec_letters[i].write;
      return p + 1;
    }
  }
  /* A pattern ending in '%' also arrives here, as the terminator matches no letter. */
  zc_error("str[%s] in wrong format, p[%.1s]", spec_text, p);
  return NULL;
}

/* For "%-8V text" the first call returns a spec of length 4 and sets *pattern_next to " text". On
   failure the spec is freed and *pattern_next is left unchanged. */
zlog_spec_t *zlog_spec_new(char *pattern_start, char **pattern_next, int *time_cache_count) {
  zc_assert(pattern_start, NULL);
  zc_assert(pattern_next, NULL);
  zc_assert(time_cache_count, NULL);
  zlog_spec_t *a_spec = calloc(1, sizeof(*a_spec));
  if (!a_spec) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  a_spec->str = pattern_start;
  a_spec->gen_msg = zlog_spec_gen_msg_direct;
  a_spec->gen_path = zlog_spec_gen_path_direct;
  a_spec->gen_archive_path = zlog_spec_gen_archive_path_direct;

  char *end;
  if (*pattern_start != '%') {
    end = strchr(pattern_start, '%');
    if (!end) end = pattern_start + strlen(pattern_start);
    a_spec->write_buf = zlog_spec_write_str;
  } else {
    char *width = pattern_start + 1;
    /* Only measures the run of width characters; zlog_spec_parse_width makes sense of their order.
       An empty run keeps the direct functions. */
    size_t width_len = strspn(width, ".0123456789-");
    if (width_len && zlog_spec_parse_width(a_spec, width, width_len)) {
      zc_error("str[%s] width too large, at most %d", pattern_start, ZLOG_SPEC_MAX_WIDTH);
      goto err;
    }
    end = zlog_spec_parse_conversion(a_spec, pattern_start, width + width_len,
                                     time_cache_count);
    if (!end) goto err;
  }
  if (end - pattern_start > MAXLEN_CFG_LINE) {
    zc_error("pattern is too long");
    goto err;
  }
  /* For a conversion this covers the '%', the width and any parenthesised text. Only literal specs
     are written by this length. */
  a_spec->len = (int)(end - pattern_start);
  *pattern_next = end;
  zlog_spec_profile(a_spec, ZC_DEBUG);
  return a_spec;

err:
  zlog_spec_del(a_spec);
  return NULL;
}

void zlog_spec_del(zlog_spec_t *a_spec) {
  zc_assert(a_spec, );
  zc_debug("zlog_spec_del[%p]", (void *)a_spec);
  /* str is not freed, as it points into the pattern. */
  free(a_spec);
}

void zlog_spec_profile(zlog_spec_t *a_spec, int flag) {
  zc_assert(a_spec, );
  zc_profile(flag, "----spec[%p][%.*s][%s|%d][%s,%ld,%ld][%s]----", (void *)a_spec, a_spec->len,
             a_spec->str, a_spec->time_fmt, a_spec->time_cache_index, a_spec->print_fmt,
             (long)a_spec->max_width, (long)a_spec->min_width, a_spec->mdc_key);
}
