/*
 * Creates, frees and prints a hash table of records keyed by strings. The table owns its records
 * and frees them with zlog_record_del through the release callback. No key release function is
 * set, so the storage of the keys is up to whoever adds an entry.
 */
#include "zlog/record_table.h"

#include "zc_defs.h"
#include "zlog/record.h"

static void zlog_record_table_release(void *a_record) { zlog_record_del(a_record); }

zc_hashtable_t *zlog_record_table_new(void) {
  zc_hashtable_t *records = zc_hashtable_new(20, zc_hashtable_str_hash, zc_hashtable_str_equal,
                                             NULL, zlog_record_table_release);
  if (!records) {
    zc_error("zc_hashtable_new fail");
    return NULL;
  }
  zlog_record_table_profile(records, ZC_DEBUG);
  return records;
}

void zlog_record_table_del(zc_hashtable_t *records) {
  zc_assert(records, );
  zc_hashtable_del(records);
  zc_debug("zlog_record_table_del[%p]", (void *)records);
}

void zlog_record_table_profile(zc_hashtable_t *records, int flag) {
  zc_assert(records, );
  zc_profile(flag, "-record_table[%p]-", (void *)records);
  for (zc_hashtable_entry_t *e = zc_hashtable_begin(records); e;
       e = zc_hashtable_next(records, e)) {
    zlog_record_profile(e->value, flag);
  }
}
