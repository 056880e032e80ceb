#ifndef VORN_LOG_ROTATER_H
#define VORN_LOG_ROTATER_H

/* What the library's own files share about rotaters beyond the public
 * header: a lock file created with the configuration's file permissions. */

#include "zlog/rotater.h"

#ifdef __cplusplus
extern "C" {
#endif

/* As zlog_rotater_new, creating a missing lock file with `file_perms`. */
zlog_rotater_t *zlog_rotater_new_with_perms(char *lock_file, unsigned int file_perms);

#ifdef __cplusplus
}
#endif

#endif
