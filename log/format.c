/*
 * Turns a configuration line of the form name = "pattern" into a format and later renders messages
 * with it. zlog_format_new checks the whole line before it allocates, has environment references
 * in the pattern replaced, then cuts the text into a list of specs that the format owns.
 * zlog_format_gen_msg runs those specs in list order on the thread's message buffer, so the order
 * of the pattern is the order of the message.
 */
#include "zlog/format.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "zc_defs.h"
#include "zc_scan.h"
#include "zlog/spec.h"
#include "zlog/zc_util.h"

static void zlog_format_release_spec(void *a_spec) { zlog_spec_del(a_spec); }

static int zlog_format_is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/* Cuts the pattern into specs; an empty pattern has none. */
static int zlog_format_parse_pattern(zlog_format_t *a_format, int *time_cache_count) {
  a_format->specs = zc_arraylist_new(zlog_format_release_spec);
  if (!a_format->specs) {
    zc_error("zc_arraylist_new fail");
    return -1;
  }
  /* zlog_spec_new moves p past the text it consumed, which is what brings the loop to the
     terminator. When a later spec fails, the ones already in the list are freed by
     zlog_format_del. */
  for (char *p = a_format->pattern; *p;) {
    zlog_spec_t *a_spec = zlog_spec_new(p, &p, time_cache_count);
    if (!a_spec) {
      zc_error("zlog_spec_new fail");
      return -1;
    }
    if (zc_arraylist_add(a_format->specs, a_spec)) {
      zlog_spec_del(a_spec);
      zc_error("zc_arraylist_add fail");
      return -1;
    }
  }
  return 0;
}

zlog_format_t *zlog_format_new(const char *line, int *time_cache_count) {
  zc_assert(line, NULL);
  zc_assert(time_cache_count, NULL);

  /* name = "pattern" */
  const char *name;
  size_t name_len;
  const char *p = zc_scan_assignment(line, &name, &name_len);
  if (!p || name_len > MAXLEN_CFG_LINE) {
    zc_error("format[%s], syntax wrong", line);
    return NULL;
  }
  if (*p != '"') {
    zc_error("the 1st char of pattern is not \", line+nread[%s]", p);
    return NULL;
  }
  for (size_t i = 0; i < name_len; i++) {
    if (!zlog_format_is_name_char(name[i])) {
      zc_error("a_format->name[%.*s] character is not in [a-Z][0-9][_]", (int)name_len, name);
      return NULL;
    }
  }
  /* The pattern runs to the last double quote, so it may hold quotes. */
  const char *pattern = p + 1;
  /* For f = "a "b" c" the pattern is a "b" c, 7 characters long; text after the last quote is
     ignored. */
  const char *pattern_end = strrchr(pattern, '"');
  if (!pattern_end) {
    zc_error("there is no \" at end of pattern, line[%s]", line);
    return NULL;
  }
  size_t pattern_len = (size_t)(pattern_end - pattern);
  if (pattern_len > MAXLEN_CFG_LINE) {
    zc_error("pattern is too long");
    return NULL;
  }

  /* The zeroed memory terminates the two strings copied below and leaves specs NULL, which
     zlog_format_del tests after an early failure. */
  zlog_format_t *a_format = calloc(1, sizeof(*a_format));
  if (!a_format) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  memcpy(a_format->name, name, name_len);
  memcpy(a_format->pattern, pattern, pattern_len);
  /* This has to come before the cut, since the specs are made from the replaced text. */
  if (zc_str_replace_env(a_format->pattern, sizeof(a_format->pattern))) {
    zc_error("zc_str_replace_env fail");
    goto err;
  }
  if (zlog_format_parse_pattern(a_format, time_cache_count)) goto err;
  zlog_format_profile(a_format, ZC_DEBUG);
  return a_format;

err:
  zlog_format_del(a_format);
  return NULL;
}

void zlog_format_del(zlog_format_t *a_format) {
  zc_assert(a_format, );
  if (a_format->specs) zc_arraylist_del(a_format->specs);
  zc_debug("zlog_format_del[%p]", (void *)a_format);
  free(a_format);
}

void zlog_format_profile(zlog_format_t *a_format, int flag) {
  zc_assert(a_format, );
  zc_profile(flag, "---format[%p][%s = %s(%p)]---", (void *)a_format, a_format->name,
             a_format->pattern, (void *)a_format->specs);
}

int zlog_format_gen_msg(zlog_format_t *a_format, zlog_thread_t *a_thread) {
  zlog_buf_t *msg_buf = a_thread->msg_buf;
  /* Each message starts again at the front of the buffer; if a spec fails below, a partial message
     stays in it. */
  msg_buf->tail = msg_buf->start;
  zc_arraylist_t *specs = a_format->specs;
  for (int i = 0; i < specs->len; i++) {
    zlog_spec_t *a_spec = specs->array[i];
    /* A cut message (1) still lets the rest run; they find no room. */
    if (a_spec->gen_msg(a_spec, a_thread) < 0) return -1;
  }
  return 0;
}
