#ifndef VORN_PLUGIN_ENVELOPE_DIGEST_H
#define VORN_PLUGIN_ENVELOPE_DIGEST_H

#include <openssl/evp.h>

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// GetDigestByNid sets `md` to the digest of `nid`: MD5, SHA-1, SHA-256,
// SHA-384, SHA-512 or our SM3. Any other NID gives result::kUnknownDigest.
int32_t GetDigestByNid(int nid, const EVP_MD** md);

// ComputeDigest sets `out` to the digest `nid` of the `n` bytes at `data`. It
// returns 0, result::kInvalidArgument, result::kUnknownDigest, result::kDigestSizeZero, result::kOutOfMemory
// or, when the digest fails, the mapped errno (result::kNotReady when errno is 0).
int32_t ComputeDigest(const unsigned char* data, int n, int nid, WipingBuffer* out);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_DIGEST_H
