/*
 * Creates, frees and prints records, each pairing a copy of a name with a user's output function.
 * A record is handed out only when complete, and the caller frees it with zlog_record_del.
 */
#include "zlog/record.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "zc_defs.h"

zlog_record_t *zlog_record_new(const char *name, zlog_record_fn output) {
  zc_assert(name, NULL);
  zc_assert(output, NULL);
  zlog_record_t *a_record = calloc(1, sizeof(*a_record));
  if (!a_record) {
    zc_error("calloc fail, errno[%d]", errno);
    return NULL;
  }
  size_t len = strlen(name);
  /* A name that does not fit is refused, not cut. One byte is kept for the terminator, which the
     copy of len + 1 bytes brings along. */
  if (len > sizeof(a_record->name) - 1) {
    zc_error("name[%s] is too long", name);
    zlog_record_del(a_record);
    return NULL;
  }
  memcpy(a_record->name, name, len + 1);
  a_record->output = output;
  zlog_record_profile(a_record, ZC_DEBUG);
  return a_record;
}

void zlog_record_del(zlog_record_t *a_record) {
  zc_assert(a_record, );
  zc_debug("zlog_record_del[%p]", (void *)a_record);
  free(a_record);
}

void zlog_record_profile(zlog_record_t *a_record, int flag) {
  zc_assert(a_record, );
  zc_profile(flag, "--record:[%p][%s:%p]--", (void *)a_record, a_record->name,
             (void *)a_record->output);
}
