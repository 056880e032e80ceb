// The SM2 PFX container on arbitrary bytes, from memory and through the BIO
// reader. Besides crashes, it traps when a decoded container does not
// re-encode stably or when the two readers decode the same bytes
// differently.
#include <openssl/bio.h>
#include <openssl/crypto.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/ext/ossl_ptr.h"
#include "ext/pfx_sm2.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

using Pfx = ext::PfxSm2Ptr;

struct Encoding {
  ext::OpensslBytes der;
  int length = 0;
};

Encoding Encode(const ext::PFX_SM2* pfx) {
  unsigned char* raw = nullptr;
  const int length = ext::i2d_PFX_SM2(pfx, &raw);
  return {ext::OpensslBytes(raw), length};
}

bool Same(const Encoding& a, const Encoding& b) {
  return a.length == b.length &&
         std::memcmp(a.der.get(), b.der.get(), static_cast<size_t>(a.length)) ==
             0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  const unsigned char* p = data;
  const Pfx from_memory(ext::d2i_PFX_SM2(nullptr, &p, static_cast<long>(size)));
  const ext::BioPtr bio(
      BIO_new_mem_buf(data, static_cast<int>(size)));
  Check(bio != nullptr);
  const Pfx from_bio(ext::d2i_PFX_SM2_bio(bio.get(), nullptr));
  if (!from_memory) return 0;
  Check(p > data && p <= data + size);
  const Encoding encoded = Encode(from_memory.get());
  Check(encoded.length > 0);
  const unsigned char* q = encoded.der.get();
  const Pfx again(ext::d2i_PFX_SM2(nullptr, &q, encoded.length));
  Check(again != nullptr && Same(Encode(again.get()), encoded));
  if (from_bio) Check(Same(Encode(from_bio.get()), encoded));
  return 0;
}
