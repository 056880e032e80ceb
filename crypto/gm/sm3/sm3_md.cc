// The method-object API is deprecated in 3.0 but remains its public way to
// give the EVP layer a digest implemented outside a provider.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <memory>

#include "gm/sm3.h"
#include "gm/sm_objects.h"

namespace gm {
namespace {

SM3_CTX *Sm3State(EVP_MD_CTX *ctx) {
  return static_cast<SM3_CTX *>(EVP_MD_CTX_md_data(ctx));
}

int init_sm3(EVP_MD_CTX *ctx) { return SM3_Init(Sm3State(ctx)); }

int update_sm3(EVP_MD_CTX *ctx, const void *data, size_t count) {
  return SM3_Update(Sm3State(ctx), data, count);
}

int final_sm3(EVP_MD_CTX *ctx, unsigned char *md) {
  return SM3_Final(md, Sm3State(ctx));
}

// A method object (not a provider fetch) runs our slots even though its
// type is the library's own SM3 NID. The library copies and wipes the
// context data itself, so no copy or cleanup slot is needed.
EVP_MD *BuildSm3Md() {
  const int type = sm_nid(SmObject::sm3);
  const int pkey_type = sm_nid(SmObject::sm2_sm3);
  if (type == NID_undef || pkey_type == NID_undef) return nullptr;
  EVP_MD *md = EVP_MD_meth_new(type, pkey_type);
  if (md == nullptr) return nullptr;
  if (!EVP_MD_meth_set_result_size(md, SM3_DIGEST_LENGTH) ||
      !EVP_MD_meth_set_input_blocksize(md, SM3_CBLOCK) ||
      !EVP_MD_meth_set_app_datasize(md, sizeof(SM3_CTX)) ||
      !EVP_MD_meth_set_init(md, init_sm3) ||
      !EVP_MD_meth_set_update(md, update_sm3) ||
      !EVP_MD_meth_set_final(md, final_sm3)) {
    EVP_MD_meth_free(md);
    return nullptr;
  }
  return md;
}

struct MdFree {
  void operator()(EVP_MD *md) const { EVP_MD_meth_free(md); }
};

}  // namespace

// Freed when the library is unloaded, so a browser that loads and unloads
// the plug-in repeatedly does not accumulate method objects.
const EVP_MD *EVP_sm3(void) {
  static const std::unique_ptr<EVP_MD, MdFree> md(BuildSm3Md());
  return md.get();
}

}  // namespace gm
