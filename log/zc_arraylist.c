/*
 * Keeps a growable array of pointers with an optional release function for the elements. Adding
 * goes through the indexed store, which enlarges the storage when needed, raises the length and
 * releases an element it replaces; the sorted insert shifts the tail itself. Slots beyond the
 * length are kept null, so a store past the end leaves null gaps that the release code steps over.
 * When a store or insert fails, the new element has not been taken and still belongs to the
 * caller.
 */
#include "zlog/zc_arraylist.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "zc_defs.h"

#define ARRAY_LIST_DEFAULT_SIZE 32

zc_arraylist_t *zc_arraylist_new(zc_arraylist_del_fn del) {
  zc_arraylist_t *a_list = calloc(1, sizeof(*a_list));
  if (!a_list) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  a_list->array = calloc(ARRAY_LIST_DEFAULT_SIZE, sizeof(void *));
  if (!a_list->array) {
    zc_error("calloc fail, errno[%d]", errno);
    free(a_list);
    return NULL;
  }
  a_list->size = ARRAY_LIST_DEFAULT_SIZE;
  a_list->del = del;
  return a_list;
}

void zc_arraylist_del(zc_arraylist_t *a_list) {
  if (!a_list) return;
  /* Without a release function the list frees just its own storage and the elements are left to
     their owner. */
  if (a_list->del) {
    for (int i = 0; i < a_list->len; i++) {
      if (a_list->array[i]) a_list->del(a_list->array[i]);
    }
  }
  free(a_list->array);
  free(a_list);
}

/* Grows the capacity to twice its size, or to `needed` slots when that is
 * more. On failure the list keeps its old storage and stays usable. */
static int zc_arraylist_expand_inner(zc_arraylist_t *a_list, int needed) {
  /* Capping at INT_MAX keeps the doubling from overflowing. From 32 slots, index 40 needs 41 and
     gets 64, while index 100 needs 101 and gets 101. */
  int new_size = a_list->size > INT_MAX / 2 ? INT_MAX : a_list->size * 2;
  if (needed > new_size) new_size = needed;
  /* Reached when the capacity is already INT_MAX and cannot grow further. */
  if (new_size <= a_list->size) {
    zc_error("realloc fail, errno[%d]", EOVERFLOW);
    return -1;
  }
  void **array = realloc(a_list->array, (size_t)new_size * sizeof(void *));
  if (!array) {
    zc_error("realloc fail, errno[%d]", errno);
    return -1;
  }
  /* realloc leaves the added slots undefined; zc_arraylist_set would otherwise take their contents
     for old elements and release them. */
  memset(array + a_list->size, 0, (size_t)(new_size - a_list->size) * sizeof(void *));
  a_list->array = array;
  a_list->size = new_size;
  return 0;
}

int zc_arraylist_set(zc_arraylist_t *a_list, int idx, void *data) {
  zc_assert(a_list, -1);
  /* INT_MAX is refused as well because idx + 1, used for both the capacity and the length, would
     overflow. */
  if (idx < 0 || idx == INT_MAX) {
    zc_error("idx[%d] out of range", idx);
    return -1;
  }
  if (idx >= a_list->size && zc_arraylist_expand_inner(a_list, idx + 1)) {
    zc_error("expand_internal fail");
    return -1;
  }
  if (a_list->array[idx] && a_list->del) a_list->del(a_list->array[idx]);
  a_list->array[idx] = data;
  if (idx >= a_list->len) a_list->len = idx + 1;
  return 0;
}

int zc_arraylist_add(zc_arraylist_t *a_list, void *data) {
  zc_assert(a_list, -1);
  return zc_arraylist_set(a_list, a_list->len, data);
}

/* Inserts before the first element that compares greater, so that equal
 * items keep the order in which they were added. */
int zc_arraylist_sortadd(zc_arraylist_t *a_list, zc_arraylist_cmp_fn cmp, void *data) {
  zc_assert(a_list, -1);
  zc_assert(cmp, -1);
  int i = 0;
  while (i < a_list->len && cmp(a_list->array[i], data) <= 0) i++;
  /* No element compares greater, which includes the empty list, so this is a plain append. */
  if (i == a_list->len) return zc_arraylist_add(a_list, data);
  /* A null slot at the insertion point is filled in place; nothing moves and the length stays the
     same. */
  if (!a_list->array[i]) {
    a_list->array[i] = data;
    return 0;
  }
  /* With 0 as the need, the capacity simply doubles, which is enough for one more element. */
  if (a_list->len == a_list->size && zc_arraylist_expand_inner(a_list, 0)) {
    zc_error("expand_internal fail");
    return -1;
  }
  /* The ranges overlap, hence memmove. Adding 3 to 1, 3, 3, 5 stops at index 3, moves the 5 up and
     gives 1, 3, 3, 3, 5. */
  memmove(a_list->array + i + 1, a_list->array + i,
          (size_t)(a_list->len - i) * sizeof(void *));
  a_list->array[i] = data;
  a_list->len++;
  return 0;
}
