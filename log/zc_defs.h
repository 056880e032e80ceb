#ifndef VORN_LOG_ZC_DEFS_H
#define VORN_LOG_ZC_DEFS_H

#include "zlog/zc_limits.h"
#include "zlog/zc_profile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reports carry the bare name of the reporting source file. */
#ifdef __FILE_NAME__
#define ZC_SOURCE_FILE __FILE_NAME__
#else
#define ZC_SOURCE_FILE __FILE__
#endif

#define zc_debug(...) zc_profile_inner(ZC_DEBUG, ZC_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define zc_warn(...) zc_profile_inner(ZC_WARN, ZC_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define zc_error(...) zc_profile_inner(ZC_ERROR, ZC_SOURCE_FILE, __LINE__, __VA_ARGS__)
#define zc_profile(flag, ...) zc_profile_inner(flag, ZC_SOURCE_FILE, __LINE__, __VA_ARGS__)

/* A missing argument is reported by its own name and ends the function. */
#define zc_assert(expr, rv)                    \
  do {                                         \
    if (!(expr)) {                             \
      zc_error(#expr " is null or 0");         \
      return rv;                               \
    }                                          \
  } while (0)

#ifdef __cplusplus
}
#endif

#endif
