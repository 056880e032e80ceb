/*
 * Collects text in one growing block, appending plain strings, padded strings, numbers and printf
 * output at `tail`. Appends of strings and numbers share one padded writer, which first reserves
 * room; printf output is formatted in place and repeated after growth if it did not fit. At the
 * maximum size a text is cut, the truncation mark overwrites its last bytes and the result is 1. A
 * failed resize leaves null pointers, after which appends return -1.
 */
#include "zlog/buf.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zc_defs.h"

static size_t zlog_buf_min(size_t a, size_t b) { return a < b ? a : b; }

/* A maximum of 0 means unlimited growth. The mark is copied, so the caller's string need not
   outlive the call. */
zlog_buf_t *zlog_buf_new(size_t buf_size_min, size_t buf_size_max, const char *truncate_str) {
  if (buf_size_min == 0) {
    zc_error("buf_size_min == 0, not allowed");
    return NULL;
  }
  if (buf_size_max != 0 && buf_size_max < buf_size_min) {
    zc_error("buf_size_max[%lu] < buf_size_min[%lu] && buf_size_max != 0",
             (unsigned long)buf_size_max, (unsigned long)buf_size_min);
    return NULL;
  }
  zlog_buf_t *a_buf = calloc(1, sizeof(*a_buf));
  if (!a_buf) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  if (truncate_str) {
    size_t len = strlen(truncate_str);
    if (len > sizeof(a_buf->truncate_str) - 1) {
      zc_error("truncate_str[%s] overflow", truncate_str);
      free(a_buf);
      return NULL;
    }
    memcpy(a_buf->truncate_str, truncate_str, len + 1);
    a_buf->truncate_str_len = len;
  }
  a_buf->start = calloc(1, buf_size_min);
  if (!a_buf->start) {
    zc_error("calloc fail, errno[%d]", errno);
    free(a_buf);
    return NULL;
  }
  a_buf->tail = a_buf->start;
  a_buf->size_min = buf_size_min;
  a_buf->size_max = buf_size_max;
  a_buf->size_real = buf_size_min;
  /* The last byte stays outside the room for appended text, so a terminating NUL always fits at
     `tail`; 16 bytes of storage hold 15 characters. */
  a_buf->end = a_buf->start + buf_size_min - 1;
  a_buf->limit = a_buf->start + buf_size_min;
  return a_buf;
}

void zlog_buf_del(zlog_buf_t *a_buf) {
  zc_assert(a_buf, );
  free(a_buf->start);
  zc_debug("zlog_buf_del[%p]", (void *)a_buf);
  free(a_buf);
}

void zlog_buf_profile(zlog_buf_t *a_buf, int flag) {
  zc_assert(a_buf, );
  zc_profile(flag, "---buf[%p][%ld-%ld][%ld][%s][%p:%ld]---", (void *)a_buf,
             (long)a_buf->size_min, (long)a_buf->size_max, (long)a_buf->size_real,
             a_buf->truncate_str, (void *)a_buf->start, (long)(a_buf->tail - a_buf->start));
}

/* Grows the storage by the `increment` bytes missing, or by one and a half
 * times that without a maximum. Returns 0 when they fit, 1 when the storage
 * stops at its maximum, -1 when it could not be resized (the buffer is then
 * unusable). */
static int zlog_buf_resize(zlog_buf_t *a_buf, size_t increment) {
  /* Nothing is changed here; the caller goes on with the room it already has. */
  if (a_buf->size_max != 0 && a_buf->size_real >= a_buf->size_max) {
    zc_error("a_buf->size_real[%ld] >= a_buf->size_max[%ld]", (long)a_buf->size_real,
             (long)a_buf->size_max);
    return 1;
  }

  size_t new_size = 0; /* 0: not representable */
  int rc = 0;
  if (a_buf->size_max == 0) {
    /* With 1024 bytes and 100 missing this gives 1174. Computing in double avoids wrapping around,
       and the strict comparison keeps the conversion back to size_t in range. */
    double grown = (double)a_buf->size_real + 1.5 * (double)increment;
    if (grown < (double)SIZE_MAX) new_size = (size_t)grown;
  } else if (increment <= a_buf->size_max - a_buf->size_real) {
    new_size = a_buf->size_real + increment;
  } else {
    new_size = a_buf->size_max;
    rc = 1;
  }

  /* `tail` must be kept as an offset because realloc may move the block. */
  size_t text_len = (size_t)(a_buf->tail - a_buf->start);
  char *storage = NULL;
  /* Set beforehand so that a size that was never passed to realloc is also reported as out of
     memory. */
  errno = ENOMEM;
  if (new_size) storage = realloc(a_buf->start, new_size);
  if (!storage) {
    zc_error("realloc fail, errno[%d]", errno);
    /* A failed realloc leaves the old block allocated. The null `start` set next is what later
       appends test, and zlog_buf_del can still free it harmlessly. */
    free(a_buf->start);
    a_buf->start = a_buf->tail = a_buf->end = a_buf->limit = NULL;
    return -1;
  }
  a_buf->start = storage;
  a_buf->tail = storage + text_len;
  a_buf->end = storage + new_size - 1;
  a_buf->limit = storage + new_size;
  a_buf->size_real = new_size;
  return rc;
}

/* Writes the truncation mark so that it ends at `tail`. */
static void zlog_buf_truncate(zlog_buf_t *a_buf) {
  /* A text shorter than the mark takes only the mark's first bytes, so nothing is written before
     `start`. */
  size_t n = zlog_buf_min(a_buf->truncate_str_len, (size_t)(a_buf->tail - a_buf->start));
  memcpy(a_buf->tail - n, a_buf->truncate_str, n);
}

/* Makes room for `len` more bytes: 0 when they fit, 1 when only the room
 * up to `end` is left, -1 when the buffer is unusable. */
static int zlog_buf_reserve(zlog_buf_t *a_buf, size_t len) {
  if (!a_buf->start) {
    zc_error("pre-use of zlog_buf_resize fail, so can't convert");
    return -1;
  }
  size_t room = (size_t)(a_buf->end - a_buf->tail);
  if (len <= room) return 0;
  /* Only the shortfall is requested: 20 bytes with room for 15 ask for 5. */
  int rc = zlog_buf_resize(a_buf, len - room);
  if (rc < 0) {
    zc_error("zlog_buf_resize fail");
    return -1;
  }
  if (rc > 0) zc_error("conf limit to %ld, can't extend, so output", (long)a_buf->size_max);
  return rc;
}

/* Appends `str` with `pad` bytes of `pad_char` before or after it. A text
 * that does not fit fills the buffer to `end` and takes the mark. */
static int zlog_buf_write_padded(zlog_buf_t *a_buf, const char *str, size_t len, size_t pad,
                                 char pad_char, int pad_first) {
  int rc = zlog_buf_reserve(a_buf, len + pad);
  if (rc < 0) return -1;
  /* Measured after the reserve, since a capped resize may still have added some bytes. */
  size_t room = rc ? (size_t)(a_buf->end - a_buf->tail) : len + pad;
  size_t n;
  if (pad_first) {
    /* Leading padding uses the room first, so a nearly full buffer may take no byte of the text
       itself. */
    n = zlog_buf_min(pad, room);
    memset(a_buf->tail, pad_char, n);
    a_buf->tail += n;
    room -= n;
  }
  n = zlog_buf_min(len, room);
  memcpy(a_buf->tail, str, n);
  a_buf->tail += n;
  room -= n;
  if (!pad_first) {
    n = zlog_buf_min(pad, room);
    memset(a_buf->tail, pad_char, n);
    a_buf->tail += n;
  }
  if (rc) zlog_buf_truncate(a_buf);
  return rc;
}

int zlog_buf_append(zlog_buf_t *a_buf, const char *str, size_t str_len) {
  return zlog_buf_write_padded(a_buf, str, str_len, 0, ' ', 0);
}

int zlog_buf_adjust_append(zlog_buf_t *a_buf, const char *str, size_t str_len, int left_adjust,
                           size_t min_width, size_t max_width) {
  /* The text is cut to the maximum before padding is counted: 10 characters with maximum 5 and
     minimum 8 give 5 characters and 3 spaces. */
  size_t source_len = (max_width == 0 || str_len < max_width) ? str_len : max_width;
  size_t pad = (min_width == 0 || source_len >= min_width) ? 0 : min_width - source_len;
  return zlog_buf_write_padded(a_buf, str, source_len, pad, ' ', !left_adjust);
}

/* Digits are written backwards so that they end at `end`; the first is
 * returned. */
static char *zlog_dec32_digits(uint32_t value, char *end) {
  /* The body runs once even for 0, which therefore yields the digit "0". */
  do {
    *--end = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  return end;
}

static char *zlog_dec64_digits(uint64_t value, char *end) {
  /* Digits are split off until the rest fits 32 bits, so the cast below loses nothing: 4294967296
     gives '6' and leaves 429496729. */
  while (value > UINT32_MAX) {
    *--end = (char)('0' + value % 10);
    value /= 10;
  }
  return zlog_dec32_digits((uint32_t)value, end);
}

static char *zlog_hex_digits(uint32_t value, char *end) {
  do {
    *--end = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value);
  return end;
}

static int zlog_buf_append_number(zlog_buf_t *a_buf, const char *digits, const char *end,
                                  int width) {
  size_t len = (size_t)(end - digits);
  /* Testing the sign first keeps a negative width from becoming a huge size_t. Width 5 turns 42
     into "00042"; a longer number is not cut. */
  size_t zeros = width > 0 && (size_t)width > len ? (size_t)width - len : 0;
  return zlog_buf_write_padded(a_buf, digits, len, zeros, '0', 1);
}

int zlog_buf_printf_dec32(zlog_buf_t *a_buf, uint32_t ui32, int width) {
  /* The largest 32-bit value has 10 digits; the digits are passed with a length, so no NUL is
     needed. */
  char text[11];
  char *end = text + sizeof(text);
  return zlog_buf_append_number(a_buf, zlog_dec32_digits(ui32, end), end, width);
}

int zlog_buf_printf_dec64(zlog_buf_t *a_buf, uint64_t ui64, int width) {
  /* The largest 64-bit value fills all 20 places. */
  char text[20];
  char *end = text + sizeof(text);
  return zlog_buf_append_number(a_buf, zlog_dec64_digits(ui64, end), end, width);
}

int zlog_buf_printf_hex(zlog_buf_t *a_buf, uint32_t ui32, int width) {
  /* One digit for each 4 of the 32 bits. */
  char text[8];
  char *end = text + sizeof(text);
  return zlog_buf_append_number(a_buf, zlog_hex_digits(ui32, end), end, width);
}

static void zlog_buf_report_format_fail(int nwrite, size_t size_left, const char *format) {
  zc_error("vsnprintf fail, errno[%d]", errno);
  zc_error("nwrite[%d], size_left[%ld], format[%s]", nwrite, (long)size_left, format);
}

/* Formats into the room from `tail` to `limit`; the list is copied so that
 * the caller's stays untouched. */
static int zlog_buf_format(zlog_buf_t *a_buf, const char *format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  int nwrite = vsnprintf(a_buf->tail, (size_t)(a_buf->limit - a_buf->tail), format, ap);
  va_end(ap);
  if (nwrite < 0) {
    zlog_buf_report_format_fail(nwrite, (size_t)(a_buf->limit - a_buf->tail), format);
  }
  return nwrite;
}

int zlog_buf_vprintf(zlog_buf_t *a_buf, const char *format, va_list args) {
  if (!a_buf->start) {
    zc_error("pre-use of zlog_buf_resize fail, so can't convert");
    return -1;
  }
  size_t size_left = (size_t)(a_buf->limit - a_buf->tail);
  int nwrite = zlog_buf_format(a_buf, format, args);
  if (nwrite < 0) return -1;
  /* vsnprintf does not count its NUL, so equality would already mean a lost character. On success
     `tail` rests on that NUL and the next append overwrites it. */
  if ((size_t)nwrite < size_left) {
    a_buf->tail += nwrite;
    return 0;
  }

  /* The extra byte is for the NUL: 20 characters with 16 bytes left need 5 more. */
  int rc = zlog_buf_resize(a_buf, (size_t)nwrite - size_left + 1);
  if (rc < 0) {
    zc_error("zlog_buf_resize fail");
    return -1;
  }
  if (rc > 0) zc_error("conf limit to %ld, can't extend, so truncate", (long)a_buf->size_max);
  size_left = (size_t)(a_buf->limit - a_buf->tail);
  /* `tail` has not moved, so the second pass overwrites the cut text of the first. */
  nwrite = zlog_buf_format(a_buf, format, args);
  if (nwrite < 0) return -1;
  if (rc == 0 && (size_t)nwrite < size_left) {
    a_buf->tail += nwrite;
    return 0;
  }
  /* vsnprintf has filled the room and put its NUL at `end`; the mark replaces the characters just
     before it. */
  a_buf->tail = a_buf->end;
  zlog_buf_truncate(a_buf);
  return 1;
}
