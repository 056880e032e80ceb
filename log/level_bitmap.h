#ifndef VORN_LOG_LEVEL_BITMAP_H
#define VORN_LOG_LEVEL_BITMAP_H

#include "zlog/level.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A set of levels 0..255, one bit each: level n is bit 7 - n % 8 of byte
 * n / 8, the most significant bit of byte 0 standing for level 0. A
 * category's set is tested before any lock while a reload may rewrite it,
 * so every byte is read and written whole, with relaxed atomics. Levels
 * outside 0..255 are in no set and cannot be added to one. */

static inline int zlog_level_bitmap_test(const unsigned char *bitmap, int level) {
  if (level < 0 || level > 255) return 0;
  unsigned char byte = __atomic_load_n(&bitmap[level / 8], __ATOMIC_RELAXED);
  return (byte >> (7 - level % 8)) & 1;
}

static inline void zlog_level_bitmap_set(unsigned char *bitmap, int level) {
  if (level < 0 || level > 255) return;
  __atomic_fetch_or(&bitmap[level / 8], (unsigned char)(0x80u >> (level % 8)),
                    __ATOMIC_RELAXED);
}

static inline void zlog_level_bitmap_clear(unsigned char *bitmap) {
  for (int i = 0; i < ZLOG_LEVEL_BITMAP_SIZE; i++) {
    __atomic_store_n(&bitmap[i], (unsigned char)0, __ATOMIC_RELAXED);
  }
}

static inline void zlog_level_bitmap_copy(unsigned char *dst, const unsigned char *src) {
  for (int i = 0; i < ZLOG_LEVEL_BITMAP_SIZE; i++) {
    __atomic_store_n(&dst[i], __atomic_load_n(&src[i], __ATOMIC_RELAXED), __ATOMIC_RELAXED);
  }
}

static inline void zlog_level_bitmap_or(unsigned char *dst, const unsigned char *src) {
  for (int i = 0; i < ZLOG_LEVEL_BITMAP_SIZE; i++) {
    __atomic_fetch_or(&dst[i], __atomic_load_n(&src[i], __ATOMIC_RELAXED), __ATOMIC_RELAXED);
  }
}

#ifdef __cplusplus
}
#endif

#endif
