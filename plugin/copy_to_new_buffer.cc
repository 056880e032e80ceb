/*
 * Copies a byte range into a fresh NUL-terminated array and hands it over only once complete.
 */
#include "copy_to_new_buffer.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "result_codes.h"

namespace vorn {

int32_t CopyToNewBuffer(const void* source, uint32_t length,
                        std::unique_ptr<char[]>& out) {
  if (source == nullptr && length != 0) return result::kInvalidArgument;
  const size_t size = static_cast<size_t>(length) + 1;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
  if (!copy) return result::kOutOfMemory;
  // The guard matters because memcpy with a null source is undefined even for zero bytes.
  if (length != 0) std::memcpy(copy.get(), source, length);
  copy[length] = '\0';
  out = std::move(copy);
  return result::kOk;
}

}  // namespace vorn
