/*
 * Stores key and value strings in a hash table, with one allocated entry made by each put. An
 * entry carries its own copies of both texts and the table's key points into it, so the key text
 * must not change while the entry is in the table. The table frees its entries through
 * zlog_mdc_release_kv. The functions here take no lock themselves.
 */
#include "zlog/mdc.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "zc_defs.h"

/* The table gets no key release function beside this one: the key lies inside the entry and goes
   with it. */
static void zlog_mdc_release_kv(void *a_mdc_kv) { zlog_mdc_kv_del(a_mdc_kv); }

zlog_mdc_t *zlog_mdc_new(void) {
  zlog_mdc_t *a_mdc = calloc(1, sizeof(*a_mdc));
  if (!a_mdc) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  /* The key of each entry is the text inside its value. */
  a_mdc->tab = zc_hashtable_new(20, zc_hashtable_str_hash, zc_hashtable_str_equal, NULL,
                                zlog_mdc_release_kv);
  if (!a_mdc->tab) {
    zc_error("zc_hashtable_new fail");
    zlog_mdc_del(a_mdc);
    return NULL;
  }
  return a_mdc;
}

void zlog_mdc_del(zlog_mdc_t *a_mdc) {
  zc_assert(a_mdc, );
  /* The table is NULL here when zlog_mdc_new failed to create it. */
  if (a_mdc->tab) zc_hashtable_del(a_mdc->tab);
  zc_debug("zlog_mdc_del[%p]", (void *)a_mdc);
  free(a_mdc);
}

void zlog_mdc_kv_del(zlog_mdc_kv_t *a_mdc_kv) {
  zc_assert(a_mdc_kv, );
  zc_debug("zlog_mdc_kv_del[%p]", (void *)a_mdc_kv);
  free(a_mdc_kv);
}

void zlog_mdc_profile(zlog_mdc_t *a_mdc, int flag) {
  zc_assert(a_mdc, );
  zc_profile(flag, "---mdc[%p]---", (void *)a_mdc);
  for (zc_hashtable_entry_t *e = zc_hashtable_begin(a_mdc->tab); e;
       e = zc_hashtable_next(a_mdc->tab, e)) {
    zlog_mdc_kv_t *kv = e->value;
    zc_profile(flag, "----mdc_kv[%p][%s]-[%s]----", (void *)kv, kv->key, kv->value);
  }
}

/* Copies at most `size` - 1 characters and returns the length stored. */
static size_t zlog_mdc_copy(char *dst, size_t size, const char *src) {
  /* strnlen reads no further than the limit, however long the source. With a size of 5, "abcdef"
     is stored as "abcd" and 4 is returned. */
  size_t len = strnlen(src, size - 1);
  memcpy(dst, src, len);
  dst[len] = '\0';
  return len;
}

int zlog_mdc_put(zlog_mdc_t *a_mdc, const char *key, const char *value) {
  zc_assert(a_mdc, -1);
  zc_assert(key, -1);
  zc_assert(value, -1);
  zlog_mdc_kv_t *a_mdc_kv = calloc(1, sizeof(*a_mdc_kv));
  if (!a_mdc_kv) {
    zc_error("calloc fail, errno[%d]", errno);
    zc_error("zlog_mdc_kv_new failed");
    return -1;
  }
  zlog_mdc_copy(a_mdc_kv->key, sizeof(a_mdc_kv->key), key);
  /* The length is taken after the cut, so it matches the stored text. */
  a_mdc_kv->value_len = zlog_mdc_copy(a_mdc_kv->value, sizeof(a_mdc_kv->value), value);
  if (zc_hashtable_put(a_mdc->tab, a_mdc_kv->key, a_mdc_kv)) {
    zc_error("zc_hashtable_put fail");
    /* The table did not take the entry, so it is freed here. */
    zlog_mdc_kv_del(a_mdc_kv);
    return -1;
  }
  return 0;
}

/* The entry still belongs to the table, so the pointer goes stale once the entry is removed or the
   table is deleted. A missing key logs an error and gives NULL. */
zlog_mdc_kv_t *zlog_mdc_get_kv(zlog_mdc_t *a_mdc, const char *key) {
  zc_assert(a_mdc, NULL);
  zc_assert(key, NULL);
  zlog_mdc_kv_t *a_mdc_kv = zc_hashtable_get(a_mdc->tab, key);
  if (!a_mdc_kv) zc_error("zc_hashtable_get fail");
  return a_mdc_kv;
}

char *zlog_mdc_get(zlog_mdc_t *a_mdc, const char *key) {
  zlog_mdc_kv_t *a_mdc_kv = zlog_mdc_get_kv(a_mdc, key);
  return a_mdc_kv ? a_mdc_kv->value : NULL;
}

void zlog_mdc_remove(zlog_mdc_t *a_mdc, const char *key) {
  zc_assert(a_mdc, );
  zc_assert(key, );
  zc_hashtable_remove(a_mdc->tab, key);
}

void zlog_mdc_clean(zlog_mdc_t *a_mdc) {
  zc_assert(a_mdc, );
  zc_hashtable_clean(a_mdc->tab);
}
