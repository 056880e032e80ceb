/*
 * Maps a digest NID to its EVP_MD and hashes a byte range with it in one call. ComputeDigest takes
 * both the algorithm and the buffer size from what GetDigestByNid finds, so the lookup alone
 * decides which digests are supported. A failure on the way leaves out as it was.
 */
#include "envelope/digest.h"

#include <openssl/obj_mac.h>

#include "gm/sm3.h"
#include "gm/sm_objects.h"
#include "result_from_errno.h"

namespace vorn {

int32_t GetDigestByNid(int nid, const EVP_MD** md) {
  if (md == nullptr) return result::kInvalidArgument;
  // The SM3 NID is the process's own, known only at run time.
  if (nid == gm::sm_nid(gm::SmObject::sm3)) {
    *md = gm::EVP_sm3();
    return *md != nullptr ? result::kOk : result::kUnknownDigest;
  }
  switch (nid) {
    case NID_md5: *md = EVP_md5(); return result::kOk;
    case NID_sha1: *md = EVP_sha1(); return result::kOk;
    case NID_sha256: *md = EVP_sha256(); return result::kOk;
    case NID_sha384: *md = EVP_sha384(); return result::kOk;
    case NID_sha512: *md = EVP_sha512(); return result::kOk;
    default: return result::kUnknownDigest;
  }
}

int32_t ComputeDigest(const unsigned char* data, int n, int nid, WipingBuffer* out) {
  // An empty input is valid, even with null data, and gives the digest of the empty message.
  if (out == nullptr || n < 0 || (data == nullptr && n > 0)) return result::kInvalidArgument;
  const EVP_MD* md = nullptr;
  if (const int32_t code = GetDigestByNid(nid, &md); code != result::kOk) return code;
  const int size = EVP_MD_get_size(md);
  // OpenSSL reports an error as a negative size, which the cast below would turn into a huge
  // allocation.
  if (size <= 0) return result::kDigestSizeZero;
  WipingBuffer digest = WipingBuffer::Allocate(static_cast<size_t>(size));
  if (!digest) return result::kOutOfMemory;
  unsigned int written = 0;
  if (EVP_Digest(data, static_cast<size_t>(n), digest.data(), &written, md, nullptr) != 1)
    return result::FromErrno();
  digest.set_length(static_cast<int>(written));
  *out = std::move(digest);
  return result::kOk;
}

}  // namespace vorn
