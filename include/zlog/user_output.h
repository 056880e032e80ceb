#ifndef VORN_ZLOG_USER_OUTPUT_H
#define VORN_ZLOG_USER_OUTPUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a user-defined output receives for one record. The texts belong to
 * the library and are valid only during the call. */
typedef struct zlog_msg_s {
  char *buf;   /* the rendered record, NUL-terminated */
  size_t len;  /* its length without the NUL */
  char *path;  /* the rule's path text, rendered; empty when none */
} zlog_msg_t;

/* Returns 0 for success; anything else is reported as a failed output. */
typedef int (*zlog_record_fn)(zlog_msg_t *msg);

#ifdef __cplusplus
}
#endif

#endif
