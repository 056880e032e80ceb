#ifndef VORN_ZLOG_AUTO_CREATE_DIR_H
#define VORN_ZLOG_AUTO_CREATE_DIR_H

#include "vorn/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates every directory on the way to the file `path` (mode 0755, errors
 * such as an existing directory ignored); the file itself is not created.
 * Returns 0, or -1 for a null path or without memory. */
VORN_EXPORT int auto_create_dir(const char *path);

#ifdef __cplusplus
}
#endif

#endif
