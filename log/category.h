#ifndef VORN_LOG_CATEGORY_H
#define VORN_LOG_CATEGORY_H

/* What the library's own files share about categories beyond the public
 * header: the level test that logging calls make before any lock. */

#include "level_bitmap.h"
#include "zlog/category.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when no fit rule takes level `level`; safe without the library lock. */
static inline int zlog_category_needless_level(const zlog_category_t *a_category, int level) {
  return !zlog_level_bitmap_test(a_category->level_bitmap, level);
}

#ifdef __cplusplus
}
#endif

#endif
