#ifndef VORN_LOG_CONF_H
#define VORN_LOG_CONF_H

/* What the library's own files share about configurations beyond the
 * public header: how a configuration file is opened. */

#include <sys/stat.h>

#include "zlog/conf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the configuration file `path` for reading, with its status in
 * `*st`, only when no one but its owner can have written it: a regular file
 * reached without a final symbolic link, owned by the effective user or
 * root, not writable by group or others. Returns the descriptor, or -1
 * after reporting why the file is not taken. */
int zlog_conf_open_trusted(const char *path, struct stat *st);

#ifdef __cplusplus
}
#endif

#endif
