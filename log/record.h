/*
 * Declares the record that pairs a name with a user's output function, and the calls that create,
 * free and print it.
 */
#ifndef VORN_LOG_RECORD_H
#define VORN_LOG_RECORD_H

#include "zc_defs.h"
#include "zlog/user_output.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A user-defined output registered by name. */
typedef struct zlog_record_s {
  /* Filled with a copy, so the caller's string need not outlive the record. */
  char name[MAXLEN_PATH + 1];
  zlog_record_fn output;
} zlog_record_t;

zlog_record_t *zlog_record_new(const char *name, zlog_record_fn output);
void zlog_record_del(zlog_record_t *a_record);
void zlog_record_profile(zlog_record_t *a_record, int flag);

#ifdef __cplusplus
}
#endif

#endif
