/*
 * Wraps the zlog library behind a few calls that use one category, kept in a global pointer that
 * doubles as the "initialised" flag. An init call, from a configuration file or a memory-log path,
 * starts the library and then looks the category up; a failed lookup shuts the library down again,
 * so the pointer and the library state stay in step. TRACE and TRACE_BINARY map a small selector
 * through a table to a level and a fixed line number, then pass the record to zlog or hzlog.
 * Shutting down clears the pointer, after which an init call starts afresh.
 */
#include "zlog/vorn_zlog.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "conf.h"
#include "zc_defs.h"

zlog_category_t *g_ptr_vorn_category;

#define VORN_LOG_CATEGORY "vorn_category"
#define VORN_LOG_TEXT_SIZE 4096

/* What each level selector means: the record's level, the call-site lines
 * that TRACE and TRACE_BINARY records carry, the memory-log level name. */
typedef struct {
  int level;
  long trace_line;
  long trace_binary_line;
  const char *name;
} vorn_log_type_t;

static const vorn_log_type_t vorn_log_types[] = {
    {120, 335, 395, "FATAL"}, {100, 338, 398, "ERROR"}, {80, 341, 401, "WARN"},
    {40, 344, 404, "INFO"},   {20, 347, 407, "DEBUG"},
};

static const vorn_log_type_t *vorn_log_type(int type) {
  /* The cast lets one comparison refuse both ends: -1 becomes the largest unsigned value and fails
     the test just as 5 does. */
  if ((unsigned int)type >= sizeof(vorn_log_types) / sizeof(vorn_log_types[0])) return NULL;
  return &vorn_log_types[type];
}

/* A configuration file is taken only when the library would read it. */
static int vorn_log_conf_usable(const char *path) {
  /* The file is opened as a probe and closed at once; zlog_init is later given the path, not this
     descriptor. */
  struct stat st;
  if (!path) return 0;
  int fd = zlog_conf_open_trusted(path, &st);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

/* Looks the wrapper's category up after a successful initialisation; on
 * failure the library is shut down again. */
static int vorn_log_fetch_category(const char *failure) {
  /* The name must match the category that zlog_make_memlog_rule writes into its rule, or a memory
     log would have no rule made for this category. */
  g_ptr_vorn_category = zlog_get_category(VORN_LOG_CATEGORY);
  if (!g_ptr_vorn_category) {
    zc_error("%s", failure);
    zlog_fini();
    return VORN_LOG_E_INIT;
  }
  return VORN_LOG_OK;
}

int vorn_log_init_ex(const char *config_path) {
  zc_debug("------vorn_log_init_ex:config_path[%s]------", config_path ? config_path : "(null)");
  /* A second init succeeds without looking at its argument; another configuration takes effect
     here only after vorn_log_fini. */
  if (g_ptr_vorn_category) {
    zc_debug("------have initialized------");
    return VORN_LOG_OK;
  }
  zc_debug("------fire-new init------");

  const char *path = config_path;
  /* An unusable argument is not yet an error: the environment variable is tried next, and it must
     pass the same test. A null argument takes this route too. */
  if (!vorn_log_conf_usable(path)) {
    path = getenv("VORN_LOG_CONF_PATH");
    if (!path || !path[0]) {
      zc_debug("------environment variable doesn't exist------");
      zc_error("------config file doesn't exist------");
      return VORN_LOG_E_NO_CONF;
    }
    zc_debug("------environment variable[%s]------", path);
    if (!vorn_log_conf_usable(path)) {
      zc_debug("------environment config file doesn't exist------");
      zc_error("------config file doesn't exist------");
      return VORN_LOG_E_NO_CONF;
    }
  }

  if (zlog_init(path)) {
    zc_error("------init failed------");
    return VORN_LOG_E_INIT;
  }
  zc_debug("------zlog_init success------");
  if (vorn_log_fetch_category("------get category failed------")) return VORN_LOG_E_INIT;
  zc_debug("------vorn_log_init_ex() successful finish------");
  return VORN_LOG_OK;
}

int vorn_log_init(void) { return vorn_log_init_ex("vornlog.conf"); }

int vorn_log_init_memory_log(int type, const char *log_path) {
  zc_debug("------enter vorn_log_init_memory_log()------");
  zc_debug("------log_level[%d], log_path[%s]------", type, log_path ? log_path : "(null)");
  if (g_ptr_vorn_category) {
    zc_debug("------have initialized------");
    return VORN_LOG_OK;
  }
  zc_debug("------fire-new init------");
  if (!log_path || !log_path[0]) {
    zc_error("------psz_log_path is empty------");
    return VORN_LOG_E_INIT;
  }

  const vorn_log_type_t *chosen = vorn_log_type(type);
  /* A selector outside the table falls back to "INFO" here, whereas TRACE and TRACE_BINARY refuse
     it with VORN_LOG_E_TYPE. */
  const char *level_name = chosen ? chosen->name : "INFO";
  zc_debug("------log_level[%s]------", level_name);
  if (zlog_init_memory_log(level_name, log_path)) {
    zc_error("------zlog_init_memory_log() failed------");
    return VORN_LOG_E_INIT;
  }
  zc_debug("------zlog_init_memory_log() success------");
  if (vorn_log_fetch_category("------zlog_get_category() failed------")) return VORN_LOG_E_INIT;
  zc_debug("------vorn_log_init_memory_log() successful finish------");
  return VORN_LOG_OK;
}

void vorn_log_fini(void) {
  zlog_fini();
  /* The category belongs to the table that zlog_fini has just deleted, so the pointer must not
     outlive it. */
  g_ptr_vorn_category = NULL;
}

/* Formats the whole message on the heap, growing the buffer until it fits, and only then checks
   the selector. A bad selector therefore costs a full formatting pass before VORN_LOG_E_TYPE comes
   back. */
int TRACE(int type, const char *fmt, ...) {
  if (!g_ptr_vorn_category) return VORN_LOG_E_NOT_INIT;
  size_t size = VORN_LOG_TEXT_SIZE;
  char *text = malloc(size);
  if (!text) return VORN_LOG_E_NOMEM;

  for (;;) {
    /* Every attempt formats from a fresh argument list. */
    va_list args;
    va_start(args, fmt);
    int needed = vsnprintf(text, size, fmt, args);
    va_end(args);
    if (needed < 0) {
      /* More room would not help a text the formatter cannot make. */
      zc_error("vsnprintf fail, errno[%d]", errno);
      free(text);
      return VORN_LOG_E_NOMEM;
    }
    /* vsnprintf returns the length without the terminator, so a result equal to the size was cut:
       4096 characters do not fit into 4096 bytes. */
    if ((size_t)needed < size) break;
    /* Doubling is used when it leaves room for the terminator, else the exact need: 5000
       characters give 8192 bytes, 10000 give 10001. */
    size_t bigger = size * 2 > (size_t)needed ? size * 2 : (size_t)needed + 1;
    /* The result goes into a second pointer because a failed realloc leaves the old block
       allocated, and it still has to be freed. */
    char *grown = realloc(text, bigger);
    if (!grown) {
      free(text);
      return VORN_LOG_E_NOMEM;
    }
    text = grown;
    size = bigger;
  }

  const vorn_log_type_t *chosen = vorn_log_type(type);
  if (!chosen) {
    free(text);
    return VORN_LOG_E_TYPE;
  }
  /* The finished text goes through "%s" so that percent signs in it are not read as conversions.
     The 5 is the length of "TRACE" and must change with it. */
  zlog(g_ptr_vorn_category, ZC_SOURCE_FILE, strlen(ZC_SOURCE_FILE), "TRACE", 5,
       chosen->trace_line, chosen->level, "%s", text);
  free(text);
  return VORN_LOG_OK;
}

int TRACE_BINARY(int type, const void *data, int len) {
  /* Before initialisation a dump is dropped and counts as success, unlike TRACE, which returns
     VORN_LOG_E_NOT_INIT. */
  if (!g_ptr_vorn_category) return VORN_LOG_OK;
  const vorn_log_type_t *chosen = vorn_log_type(type);
  if (!chosen) return VORN_LOG_E_TYPE;
  /* A negative count would widen to a huge one; it dumps nothing. */
  size_t data_len = len > 0 ? (size_t)len : 0;
  hzlog(g_ptr_vorn_category, ZC_SOURCE_FILE, strlen(ZC_SOURCE_FILE), "TRACE_BINARY", 12,
        chosen->trace_binary_line, chosen->level, data, data_len);
  return VORN_LOG_OK;
}
