#ifndef VORN_PLUGIN_ENVELOPE_RANDOM_H
#define VORN_PLUGIN_ENVELOPE_RANDOM_H

#include <cstdint>

namespace vorn {

// GenerateRandom fills the `n` bytes at `buffer` from the library's
// cryptographic generator; without `zero_allowed` every zero byte is drawn
// again until none is left. On failure the buffer is left zeroed. It returns
// 0, result::kInvalidArgument (also when the generator fails) or result::kNotReady (generator
// not ready).
int32_t GenerateRandom(unsigned char* buffer, unsigned n, bool zero_allowed);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_RANDOM_H
