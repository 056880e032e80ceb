#include "envelope/digest.h"

#include <openssl/obj_mac.h>

#include "result_codes.h"

namespace vorn {

int32_t GetDigestByNid(int nid, const EVP_MD** md) {
  if (md == nullptr) return kInvalidArgument;
  switch (nid) {
    case NID_md5: *md = EVP_md5(); return kOk;
    case NID_sha1: *md = EVP_sha1(); return kOk;
    case NID_sha256: *md = EVP_sha256(); return kOk;
    case NID_sha384: *md = EVP_sha384(); return kOk;
    case NID_sha512: *md = EVP_sha512(); return kOk;
    default: return kUnknownDigest;
  }
}

int32_t ComputeDigest(const unsigned char* data, int n, int nid, WipingBuffer* out) {
  if (out == nullptr || n < 0 || (data == nullptr && n > 0)) return kInvalidArgument;
  const EVP_MD* md = nullptr;
  if (const int32_t code = GetDigestByNid(nid, &md); code != kOk) return code;
  const int size = EVP_MD_get_size(md);
  if (size <= 0) return kDigestSizeZero;
  WipingBuffer digest = WipingBuffer::Allocate(static_cast<size_t>(size));
  if (!digest) return kOutOfMemory;
  unsigned int written = 0;
  if (EVP_Digest(data, static_cast<size_t>(n), digest.data(), &written, md, nullptr) != 1)
    return ResultFromErrno();
  digest.set_length(static_cast<int>(written));
  *out = std::move(digest);
  return kOk;
}

}  // namespace vorn
