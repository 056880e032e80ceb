/* For the writer-preferring reader/writer lock. */
#define _GNU_SOURCE
#include "zlog/zlog.h"

#include <stdlib.h>
#include <string.h>

#include "category.h"
#include "conf.h"
#include "thread.h"
#include "zc_defs.h"
#include "zlog/category_table.h"
#include "zlog/event.h"
#include "zlog/record.h"
#include "zlog/record_table.h"
#include "zlog/rule.h"
#include "zlog_env.h"

#define ZLOG_VERSION "1.2.8"
/* What zlog_reload is given by a logging call that reached the period. */
#define ZLOG_RELOAD_IF_DUE ((const char *)-1)

/* Under the default reader preference, threads that log without pause would
 * keep a reload or shutdown waiting for ever; a waiting writer therefore
 * goes first. No path takes the lock for reading twice in one thread. */
#ifdef PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP
pthread_rwlock_t zlog_env_lock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
#else
pthread_rwlock_t zlog_env_lock = PTHREAD_RWLOCK_INITIALIZER;
#endif
/* Set as the last step of a successful initialisation and cleared by zlog_fini. The entry points
   test it under the lock before they use the state below. */
int zlog_env_is_init;
/* 0 until the thread key and exit handler are in place, then 1, and one more for each successful
   initialisation or reload: the first success makes it 2. zlog_fini does not reset it, so a later
   initialisation has a new number and thread objects of the earlier one can be told apart. */
int zlog_env_init_version;
/* The configuration in force. Categories hold rules that belong to it, so it is replaced or
   deleted under the write lock, and after the categories have let go of them. */
zlog_conf_t *zlog_env_conf;
zc_hashtable_t *zlog_env_categories;
zc_hashtable_t *zlog_env_records;
zlog_category_t *zlog_default_category;
/* Records written since the last reload attempt. Many threads count at once while holding the lock
   for reading, so the updates are atomic. */
size_t zlog_env_reload_conf_count;
/* A filled rule also marks memory-log mode: zlog_reload then rebuilds from it instead of from a
   file. */
char zlog_memlog_rule[512];

#define ZLOG_TEXT(s) ((s) ? (s) : "(null)")

/* A nonzero result means the lock is not held, so callers leave at once without unlocking. */
static int zlog_env_wrlock(void) {
  int rc = pthread_rwlock_wrlock(&zlog_env_lock);
  if (rc) zc_error("pthread_rwlock_wrlock fail, rc[%d]", rc);
  return rc;
}

static int zlog_env_rdlock(void) {
  int rc = pthread_rwlock_rdlock(&zlog_env_lock);
  if (rc) zc_error("pthread_rwlock_rdlock fail, rc[%d]", rc);
  return rc;
}

static int zlog_env_unlock(void) {
  int rc = pthread_rwlock_unlock(&zlog_env_lock);
  if (rc) zc_error("pthread_rwlock_unlock fail, rc=[%d]", rc);
  return rc;
}

/* The d-family tests the default category before taking the lock. */
static void zlog_set_default_category(zlog_category_t *a_category) {
  __atomic_store_n(&zlog_default_category, a_category, __ATOMIC_RELAXED);
}

/* Takes down whatever has been built, under the write lock held by the caller. Each pointer is
   tested and then cleared, so a half-finished initialisation can use it too. The categories go
   before the configuration whose rules they hold. The flag zlog_env_is_init is left to the caller. */
static void zlog_fini_inner(void) {
  if (zlog_env_categories) zlog_category_table_del(zlog_env_categories);
  zlog_env_categories = NULL;
  zlog_set_default_category(NULL);
  if (zlog_env_records) zlog_record_table_del(zlog_env_records);
  zlog_env_records = NULL;
  if (zlog_env_conf) zlog_conf_del(zlog_env_conf);
  zlog_env_conf = NULL;
  zlog_thread_key_teardown();
}

/* The first initialisation since the library was loaded makes the thread
 * key and registers the exit handler that releases it. */
static int zlog_first_init(void) {
  int rc = zlog_thread_key_setup();
  if (rc) {
    zc_error("pthread_key_create fail, rc[%d]", rc);
    return -1;
  }
  rc = atexit(zlog_clean_rest_thread);
  if (rc) {
    zc_error("atexit fail, rc[%d]", rc);
    return -1;
  }
  /* Set after both steps have succeeded, so a failed attempt is repeated by the next
     initialisation, while a successful one never registers the exit handler twice. */
  zlog_env_init_version = 1;
  return 0;
}

/* Builds the state from `confpath`, or from `memlog_rule` when given. */
static int zlog_init_inner(const char *confpath, const char *memlog_rule) {
  if (zlog_env_init_version == 0) {
    if (!memlog_rule) zc_debug("zlog_env_init_version == 0");
    if (zlog_first_init()) goto err;
  }

  if (memlog_rule) {
    zlog_env_conf = zlog_conf_new_with_rule(memlog_rule);
    if (!zlog_env_conf) {
      zc_error("zlog_conf_new_with_rule[%s] fail", memlog_rule);
      goto err;
    }
  } else {
    zlog_env_conf = zlog_conf_new(confpath);
    if (!zlog_env_conf) {
      zc_error("zlog_conf_new[%s] fail", ZLOG_TEXT(confpath));
      goto err;
    }
  }
  zlog_env_categories = zlog_category_table_new();
  if (!zlog_env_categories) {
    zc_error("zlog_category_table_new fail");
    goto err;
  }
  zlog_env_records = zlog_record_table_new();
  if (!zlog_env_records) {
    zc_error("zlog_record_table_new fail");
    goto err;
  }
  return 0;
err:
  zlog_fini_inner();
  return -1;
}

static void zlog_report_start(const char *who) {
  zc_debug("------%s start------", who);
  zc_debug("------compile time[%s %s], version[%s]------", __DATE__, __TIME__, ZLOG_VERSION);
}

/* Ends a successful initialisation under the write lock. */
static int zlog_init_done(const char *who) {
  zlog_env_init_version++;
  zlog_env_is_init = 1;
  zc_debug("------%s success end------", who);
  return zlog_env_unlock() ? -1 : 0;
}

/* The counterpart for failures: it releases the lock too, so callers return its value directly.
   Tearing down the state is not its task. */
static int zlog_init_failed(const char *who) {
  zc_error("------%s fail end------", who);
  zlog_env_unlock();
  return -1;
}

static int zlog_init_from_file(const char *who, const char *confpath, const char *cname) {
  zlog_report_start(who);
  if (zlog_env_wrlock()) return -1;
  /* A second initialisation is refused and the running state is left untouched. */
  if (zlog_env_is_init) {
    zc_error("already init, use zlog_reload pls");
    return zlog_init_failed(who);
  }
  if (zlog_init_inner(confpath, NULL)) {
    zc_error("zlog_init_inner[%s] fail", ZLOG_TEXT(confpath));
    return zlog_init_failed(who);
  }
  /* The default category is made before the library is marked ready. Without it dzlog_init fails
     as a whole, so everything built above is taken down again. */
  if (cname) {
    zlog_category_t *a_category = zlog_category_table_fetch_category(
        zlog_env_categories, cname, zlog_env_conf->rule_list);
    if (!a_category) {
      zc_error("zlog_category_table_fetch_category[%s] fail", cname);
      zlog_fini_inner();
      return zlog_init_failed(who);
    }
    zlog_set_default_category(a_category);
  }
  return zlog_init_done(who);
}

int zlog_init(const char *confpath) { return zlog_init_from_file("zlog_init", confpath, NULL); }

int dzlog_init(const char *confpath, const char *cname) {
  /* A null name would otherwise turn this call into a plain zlog_init without a default category. */
  zc_assert(cname, -1);
  return zlog_init_from_file("dzlog_init", confpath, cname);
}

/* Writes the memory-log rule for `level_name` and `log_path`. A path that a
 * rule would cut at ',' or ';', or a rule that does not fit, is refused
 * rather than cut into another file name. */
static int zlog_make_memlog_rule(const char *level_name, const char *log_path) {
  /* The path becomes part of a rule text, where these two characters end the file name. */
  if (strpbrk(log_path, ",;")) {
    zc_error("memlog path[%s] must not contain ',' or ';'", log_path);
    return -1;
  }
  /* For "INFO" and "app.log" the rule reads "vorn_category.INFO  >memlog:app.log". The category
     name must stay equal to the one the wrapper looks up. */
  int nwrite = snprintf(zlog_memlog_rule, sizeof(zlog_memlog_rule), "vorn_category.%s  >memlog:%s",
                        level_name, log_path);
  /* snprintf returns the length it wanted, so 511 characters still fit into the 512 bytes and 512
     do not. */
  if (nwrite < 0 || (size_t)nwrite >= sizeof(zlog_memlog_rule)) {
    zc_error("memlog rule for level[%s] and path[%s] too long", level_name, log_path);
    /* The cut text must not stay behind: a rule that is not empty would be taken as valid by the
       next zlog_init_memory_log and by zlog_reload. */
    memset(zlog_memlog_rule, 0, sizeof(zlog_memlog_rule));
    return -1;
  }
  return 0;
}

/* Follows the same steps as zlog_init_from_file, but builds the configuration from a rule text
   instead of a file. The rule is prepared under the write lock because its buffer is shared. */
int zlog_init_memory_log(const char *level_name, const char *log_path) {
  static const char who[] = "zlog_init";
  zc_assert(level_name, -1);
  zc_assert(log_path, -1);
  zlog_report_start(who);
  zc_debug("------loglevel[%s], logpath[%s]------", level_name, log_path);
  if (zlog_env_wrlock()) return -1;
  if (zlog_env_is_init) {
    zc_error("already init, use zlog_reload pls");
    return zlog_init_failed(who);
  }
  /* A rule stored by an earlier, failed call is used as it stands. */
  if (zlog_memlog_rule[0] == '\0' && zlog_make_memlog_rule(level_name, log_path)) {
    return zlog_init_failed(who);
  }
  zc_debug("------rule[%s]------", zlog_memlog_rule);
  if (zlog_init_inner(NULL, zlog_memlog_rule)) {
    zc_error("zlog_init_inner_with_rule[%s] fail", zlog_memlog_rule);
    return zlog_init_failed(who);
  }
  return zlog_init_done(who);
}

/* Builds the new configuration beside the old one and switches over in two phases: each category
   first receives new rules, then the whole change is committed or rolled back. The old
   configuration stays in force until the commit. The write lock is held throughout, so no record
   is written half under one configuration and half under the other. */
int zlog_reload(const char *confpath) {
  zc_debug("------zlog_reload start------");
  if (zlog_env_wrlock()) return -1;

  if (!zlog_env_is_init) {
    zc_error("never call zlog_init() or dzlog_init() before");
    goto do_nothing;
  }
  /* The marker is not a readable string and must be replaced before confpath is used as one. With
     a period of 100, two threads may count 101 and 102 and both arrive here; the first resets the
     count, and the second finds it no higher than 100 and leaves. */
  if (confpath == ZLOG_RELOAD_IF_DUE) {
    /* Tested again under the write lock: another thread may have reloaded
     * since the caller counted. */
    if (__atomic_load_n(&zlog_env_reload_conf_count, __ATOMIC_RELAXED) <=
        zlog_env_conf->reload_conf_period) {
      goto do_nothing;
    }
    confpath = zlog_env_conf->file;
  } else if (!confpath) {
    confpath = zlog_env_conf->file;
  }
  /* Reset before the outcome is known, so after a failed reload the next automatic attempt waits
     for another full period instead of coming with the next record. */
  __atomic_store_n(&zlog_env_reload_conf_count, 0, __ATOMIC_RELAXED);

  zlog_conf_t *new_conf;
  /* In memory-log mode the path is ignored, even one the caller gave explicitly. */
  if (zlog_memlog_rule[0]) {
    new_conf = zlog_conf_new_with_rule(zlog_memlog_rule);
    if (!new_conf) zc_error("zlog_conf_new_with_rule fail");
  } else {
    new_conf = zlog_conf_new(confpath);
    if (!new_conf) zc_error("zlog_conf_new fail");
  }
  if (!new_conf) goto still_working;

  /* Records registered through zlog_set_record outlive the reload, but the rules are new and must
     be bound to them again. */
  for (int i = 0; i < new_conf->rule_list->len; i++) {
    zlog_rule_set_record(new_conf->rule_list->array[i], zlog_env_records);
  }
  if (zlog_category_table_update_rules(zlog_env_categories, new_conf->rule_list)) {
    zc_error("zlog_category_table_update fail");
    /* Before the new configuration goes, so that no category keeps one of
     * its rules. */
    zlog_category_table_rollback_rules(zlog_env_categories);
    zlog_conf_del(new_conf);
    goto still_working;
  }

  /* The new number lets zlog_fetch_thread see that a thread's object was built for an earlier
     configuration. */
  zlog_env_init_version++;
  zlog_category_table_commit_rules(zlog_env_categories);
  /* Possible just now: until the commit above, the categories could still have gone back to the
     rules of the old configuration. */
  zlog_conf_del(zlog_env_conf);
  zlog_env_conf = new_conf;
  zc_debug("------zlog_reload success, total init verison[%d] ------", zlog_env_init_version);
  return zlog_env_unlock() ? -1 : 0;

still_working:
  zc_warn("zlog_reload fail, use old conf file, still working");
  zc_error("------zlog_reload fail, total init version[%d] ------", zlog_env_init_version);
  zlog_env_unlock();
  return -1;

do_nothing:
  /* Counts as success: returns 0 both when a reload is not due and when the library was never
     initialised. */
  zc_debug("------zlog_reload do nothing------");
  return zlog_env_unlock() ? -1 : 0;
}

/* Category pointers handed out earlier end with the table deleted here, so callers must drop them
   before they log again. */
void zlog_fini(void) {
  zc_debug("------zlog_fini start------");
  if (zlog_env_wrlock()) return;
  if (zlog_env_is_init) {
    zlog_fini_inner();
    zlog_env_is_init = 0;
    /* Ends memory-log mode; otherwise a later zlog_init_memory_log would keep the old level and
       path. */
    memset(zlog_memlog_rule, 0, sizeof(zlog_memlog_rule));
  } else {
    zc_error("before finish, must zlog_init() or dzlog_init() fisrt");
  }
  zc_debug("------zlog_fini end------");
  zlog_env_unlock();
}

/* Looks `cname` up, making it when new, under the write lock; with
 * `set_default` the result also becomes the default category. */
static zlog_category_t *zlog_lookup_category(const char *cname, int set_default) {
  /* Even a lookup takes the write lock, because a name not seen before adds a category to the
     shared table. */
  if (zlog_env_wrlock()) return NULL;
  zlog_category_t *a_category = NULL;
  if (!zlog_env_is_init) {
    zc_error("never call zlog_init() or dzlog_init() before");
  } else {
    a_category = zlog_category_table_fetch_category(zlog_env_categories, cname,
                                                    zlog_env_conf->rule_list);
    if (!a_category) zc_error("zlog_category_table_fetch_category[%s] fail", cname);
  }
  /* Runs after a failure too, so a dzlog_set_category that fails leaves no default category rather
     than the previous one. */
  if (set_default) zlog_set_default_category(a_category);
  if (zlog_env_unlock()) return NULL;
  return a_category;
}

zlog_category_t *zlog_get_category(const char *cname) {
  zc_assert(cname, NULL);
  zc_debug("------zlog_get_category[%s] start------", cname);
  zlog_category_t *a_category = zlog_lookup_category(cname, 0);
  if (a_category) {
    zc_debug("------zlog_get_category[%s] success, end------ ", cname);
  } else {
    zc_error("------zlog_get_category[%s] fail, end------ ", cname);
  }
  /* The category stays in the library's table; callers keep the pointer but do not free it. */
  return a_category;
}

int dzlog_set_category(const char *cname) {
  zc_assert(cname, -1);
  zc_debug("------dzlog_set_category[%s] start------", cname);
  if (zlog_lookup_category(cname, 1)) {
    zc_debug("------dzlog_set_category[%s] end, success------ ", cname);
    return 0;
  }
  zc_error("------dzlog_set_category[%s] end, fail------ ", cname);
  return -1;
}

/* Registers an output function under a name and binds it at once to the rules in force. Those of a
   later configuration are bound by zlog_reload. */
int zlog_set_record(const char *rname, zlog_record_fn record_output) {
  zc_assert(rname, -1);
  zc_assert(record_output, -1);
  if (zlog_env_wrlock()) return -1;

  int rc = -1;
  if (!zlog_env_is_init) {
    zc_error("before use, must zlog_init first!!!");
    goto unlock;
  }
  zlog_record_t *a_record = zlog_record_new(rname, record_output);
  if (!a_record) {
    zc_error("zlog_record_new fail");
    goto unlock;
  }
  /* The key is the name inside the record itself, so the two live and die together. When the put
     fails the table has not taken the record, and it is deleted here. */
  if (zc_hashtable_put(zlog_env_records, a_record->name, a_record)) {
    zlog_record_del(a_record);
    zc_error("zc_hashtable_put fail");
    goto unlock;
  }
  for (int i = 0; i < zlog_env_conf->rule_list->len; i++) {
    zlog_rule_set_record(zlog_env_conf->rule_list->array[i], zlog_env_records);
  }
  rc = 0;
/* The braces are needed because, before C23, a label in C must be followed by a statement and not
   by a declaration. */
unlock: {
  int unlock_rc = pthread_rwlock_unlock(&zlog_env_lock);
  if (unlock_rc) {
    zc_error("pthread_rwlock_unlock fail, rd=[%d]", unlock_rc);
    return -1;
  }
}
  return rc;
}

void zlog_profile(void) {
  if (zlog_env_rdlock()) return;
  zc_warn("------zlog_profile start------ ");
  zc_warn("is init:[%d]", zlog_env_is_init);
  zc_warn("init version:[%d]", zlog_env_init_version);
  zlog_conf_profile(zlog_env_conf, ZC_WARN);
  zlog_record_table_profile(zlog_env_records, ZC_WARN);
  zlog_category_table_profile(zlog_env_categories, ZC_WARN);
  if (zlog_default_category) {
    zc_warn("-default_category-");
    zlog_category_profile(zlog_default_category, ZC_WARN);
  }
  zc_warn("------zlog_profile end------ ");
  zlog_env_unlock();
}

/* What one record carries: a format and its arguments, or bytes to dump. */
typedef struct {
  const char *file;
  size_t file_len;
  const char *func;
  size_t func_len;
  long line;
  int level;
  const char *format;
  va_list *args; /* null for a hex dump */
  const void *data;
  size_t data_len;
} zlog_record_call_t;

/* Everything of a record after its level test. A null `a_category` stands
 * for the default category, read under the lock. */
static void zlog_write_record(zlog_category_t *a_category, const zlog_record_call_t *call) {
  if (zlog_env_rdlock()) return;
  if (!zlog_env_is_init) {
    zc_error("never call zlog_init() or dzlog_init() before");
    goto unlock;
  }
  if (!a_category) {
    /* The look at the default category before the lock may be out of date by now, so the pointer
       is read again here. */
    a_category = zlog_default_category;
    if (!a_category) {
      zc_error(
          "zlog_default_category is null,dzlog_init() or dzlog_set_cateogry() is not called "
          "above");
      goto unlock;
    }
  }
  zlog_thread_t *a_thread = zlog_fetch_thread();
  if (!a_thread) goto unlock;

  /* The argument list may be walked once, so each call hands over a list of its own. */
  if (call->args) {
    zlog_event_set_fmt(a_thread->event, a_category->name, a_category->name_len, call->file,
                       call->file_len, call->func, call->func_len, call->line, call->level,
                       call->format, *call->args);
  } else {
    zlog_event_set_hex(a_thread->event, a_category->name, a_category->name_len, call->file,
                       call->file_len, call->func, call->func_len, call->line, call->level,
                       call->data, call->data_len);
  }
  /* A record whose output failed is not counted towards the reload period. */
  if (zlog_category_output(a_category, a_thread)) {
    zc_error("zlog_output fail, srcfile[%s], srcline[%ld]", ZLOG_TEXT(call->file), call->line);
    goto unlock;
  }

  /* A period of 0 turns the automatic reload off. With 100, the 101st record is still written
     under the old configuration and then starts the reload. */
  size_t period = zlog_env_conf->reload_conf_period;
  if (period &&
      __atomic_add_fetch(&zlog_env_reload_conf_count, 1, __ATOMIC_RELAXED) > period) {
    /* The reload needs the write lock, so this reader lets go first. */
    zlog_env_unlock();
    if (zlog_reload(ZLOG_RELOAD_IF_DUE)) {
      zc_error("reach reload-conf-period but zlog_reload fail, zlog-chk-conf [file] see detail");
    }
    /* The lock has already been released, so falling through to the label would unlock it a second
       time. */
    return;
  }
unlock:
  zlog_env_unlock();
}

static int zlog_default_needless_level(int level) {
  zlog_category_t *a_category = __atomic_load_n(&zlog_default_category, __ATOMIC_RELAXED);
  /* Without a default category the record goes on, to be reported. */
  return a_category && zlog_category_needless_level(a_category, level);
}

/* Takes a copy of the list, which leaves the caller's own untouched. Where va_list is an array
   type, the parameter has become a plain pointer and its address would not be a va_list pointer;
   the local copy has the right type. */
void vzlog(zlog_category_t *category, const char *file, size_t filelen, const char *func,
           size_t funclen, long line, int level, const char *format, va_list args) {
  /* The level is tested before the lock is taken, so a record nobody wants costs neither locking
     nor formatting. A null category drops the record silently. */
  if (!category || zlog_category_needless_level(category, level)) return;
  va_list copy;
  va_copy(copy, args);
  zlog_record_call_t call = {file, filelen, func, funclen, line, level, format, &copy, NULL, 0};
  zlog_write_record(category, &call);
  va_end(copy);
}

void zlog(zlog_category_t *category, const char *file, size_t filelen, const char *func,
          size_t funclen, long line, int level, const char *format, ...) {
  if (!category || zlog_category_needless_level(category, level)) return;
  va_list args;
  va_start(args, format);
  zlog_record_call_t call = {file, filelen, func, funclen, line, level, format, &args, NULL, 0};
  zlog_write_record(category, &call);
  va_end(args);
}

void hzlog(zlog_category_t *category, const char *file, size_t filelen, const char *func,
           size_t funclen, long line, int level, const void *buf, size_t buflen) {
  if (!category || zlog_category_needless_level(category, level)) return;
  /* The null argument list is what makes zlog_write_record dump bytes instead of formatting. */
  zlog_record_call_t call = {file, filelen, func, funclen, line, level, NULL, NULL, buf, buflen};
  zlog_write_record(category, &call);
}

void vdzlog(const char *file, size_t filelen, const char *func, size_t funclen, long line,
            int level, const char *format, va_list args) {
  if (zlog_default_needless_level(level)) return;
  va_list copy;
  va_copy(copy, args);
  zlog_record_call_t call = {file, filelen, func, funclen, line, level, format, &copy, NULL, 0};
  /* Null stands for the default category, which zlog_write_record picks and, if there is none,
     reports. */
  zlog_write_record(NULL, &call);
  va_end(copy);
}

void dzlog(const char *file, size_t filelen, const char *func, size_t funclen, long line,
           int level, const char *format, ...) {
  if (zlog_default_needless_level(level)) return;
  va_list args;
  va_start(args, format);
  zlog_record_call_t call = {file, filelen, func, funclen, line, level, format, &args, NULL, 0};
  zlog_write_record(NULL, &call);
  va_end(args);
}

void hdzlog(const char *file, size_t filelen, const char *func, size_t funclen, long line,
            int level, const void *buf, size_t buflen) {
  if (zlog_default_needless_level(level)) return;
  zlog_record_call_t call = {file, filelen, func, funclen, line, level, NULL, NULL, buf, buflen};
  zlog_write_record(NULL, &call);
}

int zlog_put_mdc(const char *key, const char *value) {
  zc_assert(key, -1);
  zc_assert(value, -1);
  /* Reading is enough here: the map belongs to the calling thread's own object, and the lock just
     keeps the library state in place meanwhile. */
  if (zlog_env_rdlock()) return -1;
  int rc = -1;
  if (!zlog_env_is_init) {
    zc_error("never call zlog_init() or dzlog_init() before");
    goto unlock;
  }
  /* Makes the object when the thread has none yet, so a value can be stored before the thread's
     first record. */
  zlog_thread_t *a_thread = zlog_fetch_thread();
  if (!a_thread) goto unlock;
  if (zlog_mdc_put(a_thread->mdc, key, value)) {
    zc_error("zlog_mdc_put fail, key[%s], value[%s]", key, value);
    goto unlock;
  }
  rc = 0;
unlock:
  if (zlog_env_unlock()) return -1;
  return rc;
}

/* The calling thread's object as it is, for the MDC calls that never make
 * one; null after reporting why there is none. */
static zlog_thread_t *zlog_mdc_thread(void) {
  if (!zlog_env_is_init) {
    zc_error("never call zlog_init() or dzlog_init() before");
    return NULL;
  }
  int key_exist;
  zlog_thread_t *a_thread = zlog_thread_lookup(&key_exist);
  if (!key_exist) {
    zc_error("never call zlog_init() or dzlog_init() before(2)");
  } else if (!a_thread) {
    zc_error("thread not found, maybe not use zlog_put_mdc before");
  }
  return a_thread;
}

/* Null covers several cases: a failed lock, no initialisation, a thread without an object, or an
   unknown key. The reports tell them apart. */
char *zlog_get_mdc(const char *key) {
  zc_assert(key, NULL);
  if (zlog_env_rdlock()) return NULL;
  char *value = NULL;
  zlog_thread_t *a_thread = zlog_mdc_thread();
  if (a_thread) {
    value = zlog_mdc_get(a_thread->mdc, key);
    if (!value) zc_error("key[%s] not found in mdc", key);
  }
  zlog_env_unlock();
  return value;
}

void zlog_remove_mdc(const char *key) {
  zc_assert(key, );
  if (zlog_env_rdlock()) return;
  zlog_thread_t *a_thread = zlog_mdc_thread();
  if (a_thread) zlog_mdc_remove(a_thread->mdc, key);
  zlog_env_unlock();
}

/* Affects the calling thread alone; values stored by other threads stay. */
void zlog_clean_mdc(void) {
  if (zlog_env_rdlock()) return;
  zlog_thread_t *a_thread = zlog_mdc_thread();
  if (a_thread) zlog_mdc_clean(a_thread->mdc);
  zlog_env_unlock();
}
