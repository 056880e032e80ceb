#ifndef VORN_PLUGIN_RESULT_FROM_ERRNO_H
#define VORN_PLUGIN_RESULT_FROM_ERRNO_H

#include <cerrno>
#include <cstdint>

#include "result_codes.h"

namespace vorn::result {

// FromErrno is the code of a call that failed without saying why: the
// current errno mapped, or kNotReady when errno is 0.
inline int32_t FromErrno() { return errno > 0 ? FromErrorNumber(errno) : kNotReady; }

}  // namespace vorn::result

#endif  // VORN_PLUGIN_RESULT_FROM_ERRNO_H
