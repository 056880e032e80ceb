/*
 * Implements a chained hash table with caller-supplied functions for hashing, comparing and
 * releasing keys and values. Each entry stores its hash, so growing, removing and iterating find
 * its bucket without hashing the key again. A put either replaces the key and value of an equal
 * entry or links a new entry at the head of its chain, growing the bucket array beforehand when
 * the load is too high. Once a put succeeds, the table releases key and value through the given
 * functions; when it fails, they still belong to the caller.
 */
#include "zlog/zc_hashtable.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "zc_defs.h"

/* The table doubles once it holds more than this many entries per bucket. */
#define ZC_HASHTABLE_LOAD_FACTOR 1.3

/* The size must not be 0, since bucket numbers are taken modulo the bucket count. Either release
   function may be null, which leaves those objects to the caller. */
zc_hashtable_t *zc_hashtable_new(size_t a_size, zc_hashtable_hash_fn hash,
                                 zc_hashtable_equal_fn equal, zc_hashtable_del_fn key_del,
                                 zc_hashtable_del_fn value_del) {
  zc_assert(a_size, NULL);
  zc_assert(hash, NULL);
  zc_assert(equal, NULL);
  zc_hashtable_t *a_table = calloc(1, sizeof(*a_table));
  if (!a_table) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  a_table->buckets = calloc(a_size, sizeof(*a_table->buckets));
  if (!a_table->buckets) {
    zc_error("calloc fail, errno[%d]", errno);
    free(a_table);
    return NULL;
  }
  a_table->bucket_count = a_size;
  a_table->hash = hash;
  a_table->equal = equal;
  a_table->key_del = key_del;
  a_table->value_del = value_del;
  return a_table;
}

static void zc_hashtable_entry_release(zc_hashtable_t *a_table, zc_hashtable_entry_t *p) {
  if (a_table->key_del) a_table->key_del(p->key);
  if (a_table->value_del) a_table->value_del(p->value);
  free(p);
}

/* Empties the table but keeps the bucket array at its present size, so it can be filled again. */
void zc_hashtable_clean(zc_hashtable_t *a_table) {
  zc_assert(a_table, );
  for (size_t i = 0; i < a_table->bucket_count; i++) {
    zc_hashtable_entry_t *p = a_table->buckets[i];
    while (p) {
      /* The successor is read first because the release frees the entry. */
      zc_hashtable_entry_t *next = p->next;
      zc_hashtable_entry_release(a_table, p);
      p = next;
    }
    a_table->buckets[i] = NULL;
  }
  a_table->entry_count = 0;
}

void zc_hashtable_del(zc_hashtable_t *a_table) {
  if (!a_table) {
    zc_error("a_table[%p] is NULL, just do nothing", (void *)a_table);
    return;
  }
  zc_hashtable_clean(a_table);
  free(a_table->buckets);
  free(a_table);
}

/* Matches by the equal function alone, so keys that compare equal must also hash equal, or they
   would be sought in different buckets. */
zc_hashtable_entry_t *zc_hashtable_get_entry(zc_hashtable_t *a_table, const void *a_key) {
  zc_assert(a_table, NULL);
  unsigned int hash = a_table->hash(a_key);
  for (zc_hashtable_entry_t *p = a_table->buckets[hash % a_table->bucket_count]; p;
       p = p->next) {
    if (a_table->equal(a_key, p->key)) return p;
  }
  return NULL;
}

/* Null means either that the key is missing or that its stored value is null;
   zc_hashtable_get_entry tells the two apart. */
void *zc_hashtable_get(zc_hashtable_t *a_table, const void *a_key) {
  zc_hashtable_entry_t *p = zc_hashtable_get_entry(a_table, a_key);
  return p ? p->value : NULL;
}

/* Moves every entry to the head of its chain in a bucket array twice as
 * large; entries keep their stored hash values. */
static int zc_hashtable_rehash(zc_hashtable_t *a_table) {
  size_t bucket_count = a_table->bucket_count * 2;
  /* The new array is complete before the old one is given up, so a failed allocation leaves the
     table as it was. */
  zc_hashtable_entry_t **buckets = calloc(bucket_count, sizeof(*buckets));
  if (!buckets) {
    zc_error("calloc fail, errno[%d]", errno);
    return -1;
  }
  for (size_t i = 0; i < a_table->bucket_count; i++) {
    zc_hashtable_entry_t *p = a_table->buckets[i];
    while (p) {
      zc_hashtable_entry_t *next = p->next;
      /* With 4 buckets, hashes 5 and 9 share bucket 1; with 8 they part into buckets 5 and 1. */
      zc_hashtable_entry_t **head = &buckets[p->hash_value % bucket_count];
      p->prev = NULL;
      p->next = *head;
      if (*head) (*head)->prev = p;
      *head = p;
      p = next;
    }
  }
  free(a_table->buckets);
  a_table->buckets = buckets;
  a_table->bucket_count = bucket_count;
  return 0;
}

int zc_hashtable_put(zc_hashtable_t *a_table, void *a_key, void *a_value) {
  zc_assert(a_table, -1);
  zc_hashtable_entry_t *p = zc_hashtable_get_entry(a_table, a_key);
  /* The entry stays in its chain, since an equal key has the same hash. Both the old key and the
     old value are released, and the new pointers take their place. */
  if (p) {
    if (a_table->key_del) a_table->key_del(p->key);
    if (a_table->value_del) a_table->value_del(p->value);
    p->key = a_key;
    p->value = a_value;
    return 0;
  }

  /* Tested before the new entry is counted. With 4 buckets the limit is 5.2, so the put that finds
     6 entries doubles the array to 8. */
  if ((double)a_table->entry_count >
      (double)a_table->bucket_count * ZC_HASHTABLE_LOAD_FACTOR) {
    if (zc_hashtable_rehash(a_table)) {
      zc_error("rehash fail");
      return -1;
    }
  }

  p = calloc(1, sizeof(*p));
  if (!p) {
    zc_error("calloc fail, errno[%d]", errno);
    return -1;
  }
  p->hash_value = a_table->hash(a_key);
  p->key = a_key;
  p->value = a_value;
  /* Computed after a possible rehash, because the bucket array and count may have changed. */
  zc_hashtable_entry_t **head = &a_table->buckets[p->hash_value % a_table->bucket_count];
  p->next = *head;
  if (*head) (*head)->prev = p;
  *head = p;
  a_table->entry_count++;
  return 0;
}

void zc_hashtable_remove(zc_hashtable_t *a_table, const void *a_key) {
  if (!a_table || !a_key) {
    zc_error("a_table[%p] or a_key[%p] is NULL, just do nothing", (void *)a_table, a_key);
    return;
  }
  zc_hashtable_entry_t *p = zc_hashtable_get_entry(a_table, a_key);
  if (!p) {
    zc_error("p[%p] not found in hashtable", (void *)p);
    return;
  }
  if (p->next) p->next->prev = p->prev;
  /* An entry without a predecessor is the head of its chain, so the bucket itself must be moved on
     to the next entry. */
  if (p->prev) {
    p->prev->next = p->next;
  } else {
    a_table->buckets[p->hash_value % a_table->bucket_count] = p->next;
  }
  /* This may free the very key the caller passed in, so a_key is not used after this step. */
  zc_hashtable_entry_release(a_table, p);
  a_table->entry_count--;
}

zc_hashtable_entry_t *zc_hashtable_begin(zc_hashtable_t *a_table) {
  zc_assert(a_table, NULL);
  for (size_t i = 0; i < a_table->bucket_count; i++) {
    if (a_table->buckets[i]) return a_table->buckets[i];
  }
  return NULL;
}

/* Goes on along the chain and then to the next filled bucket. The entry must still be in the
   table: to remove while iterating, fetch the successor first. A put may rehash and change the
   order. */
zc_hashtable_entry_t *zc_hashtable_next(zc_hashtable_t *a_table,
                                        zc_hashtable_entry_t *a_entry) {
  zc_assert(a_table, NULL);
  zc_assert(a_entry, NULL);
  if (a_entry->next) return a_entry->next;
  for (size_t i = a_entry->hash_value % a_table->bucket_count + 1; i < a_table->bucket_count;
       i++) {
    if (a_table->buckets[i]) return a_table->buckets[i];
  }
  return NULL;
}

/* djb2 */
unsigned int zc_hashtable_str_hash(const void *str) {
  /* Reading bytes as unsigned keeps the result independent of the signedness of char, and the
     arithmetic wraps. "ab" gives 5381 * 33 + 97 = 177670, then 177670 * 33 + 98 = 5863208. */
  unsigned int h = 5381;
  for (const unsigned char *p = str; *p; p++) h = h * 33 + *p;
  return h;
}

int zc_hashtable_str_equal(const void *key1, const void *key2) {
  return strcmp(key1, key2) == 0;
}
