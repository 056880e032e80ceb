#ifndef VORN_ZLOG_ZC_ARRAYLIST_H
#define VORN_ZLOG_ZC_ARRAYLIST_H

#include "vorn/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*zc_arraylist_del_fn)(void *data);
typedef int (*zc_arraylist_cmp_fn)(void *data1, void *data2);

/* A growable array of untyped pointers. Readers use `array` and `len`
 * directly; slots from `len` to `size` - 1 are null. */
typedef struct zc_arraylist_s {
  void **array;
  int len;
  int size;
  zc_arraylist_del_fn del;
} zc_arraylist_t;

VORN_EXPORT zc_arraylist_t *zc_arraylist_new(zc_arraylist_del_fn del);
VORN_EXPORT void zc_arraylist_del(zc_arraylist_t *a_list);

VORN_EXPORT int zc_arraylist_set(zc_arraylist_t *a_list, int idx, void *data);
VORN_EXPORT int zc_arraylist_add(zc_arraylist_t *a_list, void *data);
VORN_EXPORT int zc_arraylist_sortadd(zc_arraylist_t *a_list, zc_arraylist_cmp_fn cmp,
                                     void *data);

#ifdef __cplusplus
}
#endif

#endif
