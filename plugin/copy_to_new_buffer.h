#ifndef VORN_PLUGIN_COPY_TO_NEW_BUFFER_H
#define VORN_PLUGIN_COPY_TO_NEW_BUFFER_H

#include <cstdint>
#include <memory>

namespace vorn {

// CopyToNewBuffer sets `out` to a new array of `length` + 1 bytes holding
// the `length` bytes at `source` followed by a NUL. It returns 0,
// kOutOfMemory when the array cannot be allocated, or kInvalidArgument when
// `source` is null and `length` is not 0. `out` is untouched on failure.
int32_t CopyToNewBuffer(const void* source, uint32_t length,
                        std::unique_ptr<char[]>& out);

}  // namespace vorn

#endif
