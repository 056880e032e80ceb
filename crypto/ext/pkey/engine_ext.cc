// The ENGINE API is deprecated in 3.0 but remains its public way to reach
// an engine's ex_data.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ext/engine_ext.h"

#include <openssl/crypto.h>

#include <new>

namespace ext {
namespace {

// One block per engine, attached as ex_data when a field is first set. A null field means that
// nothing was set.
struct EngineExtensions {
  SM2_DECRYPT_FUNCTION sm2_decrypt_override = nullptr;
  ENGINE_EXT_FUNCTION ext_function2 = nullptr;
  ENGINE_EXT_FUNCTION ext_function3 = nullptr;
  ENGINE_EXT_FUNCTION ext_function4 = nullptr;
};

// The library calls this when an engine is freed. An engine that never had a field set passes
// null, for which delete does nothing.
void FreeExtensions(void* /*parent*/, void* ptr, CRYPTO_EX_DATA* /*ad*/,
                    int /*idx*/, long /*argl*/, void* /*argp*/) {
  delete static_cast<EngineExtensions*>(ptr);
}

// One ex_data index for the four fields. It is given back when the library
// is unloaded, so that an engine freed later does not call into unloaded
// code (its fields are then simply not freed).
class ExtensionsIndex {
 public:
  // The index is negative when registration fails; FindExtensions and SetField then refuse, and
  // the destructor has nothing to give back.
  ExtensionsIndex()
      : index_(ENGINE_get_ex_new_index(0, nullptr, nullptr, nullptr,
                                       FreeExtensions)) {}
  ~ExtensionsIndex() {
    if (index_ >= 0) CRYPTO_free_ex_index(CRYPTO_EX_INDEX_ENGINE, index_);
  }
  int get() const { return index_; }

 private:
  int index_;
};

int Index() {
  // Registered on first use, once, even if several threads arrive together. All fields go through
  // this index, so none can end up under another.
  static const ExtensionsIndex index;
  return index.get();
}

// A lookup never creates the block, so reading from an engine without extensions leaves it
// unchanged and gives null.
const EngineExtensions* FindExtensions(const ENGINE* e) {
  if (e == nullptr || Index() < 0) return nullptr;
  return static_cast<const EngineExtensions*>(ENGINE_get_ex_data(e, Index()));
}

// Stores `value` in the field that the member pointer selects and creates the block if needed.
// Returns 1, or 0 for a null engine, a missing index or a failed allocation.
template <typename Field>
int SetField(ENGINE* e, Field EngineExtensions::*field, Field value) {
  if (e == nullptr || Index() < 0) return 0;
  auto* extensions =
      static_cast<EngineExtensions*>(ENGINE_get_ex_data(e, Index()));
  if (extensions == nullptr) {
    extensions = new (std::nothrow) EngineExtensions;
    // If attaching fails the library does not own the block, so it is deleted here; once attached,
    // FreeExtensions is what releases it.
    if (extensions == nullptr || !ENGINE_set_ex_data(e, Index(), extensions)) {
      delete extensions;
      return 0;
    }
  }
  extensions->*field = value;
  return 1;
}

template <typename Field>
Field GetField(const ENGINE* e, Field EngineExtensions::*field) {
  const EngineExtensions* extensions = FindExtensions(e);
  // An engine without a block and a field that was never set look the same to the caller: both
  // give null.
  return extensions ? extensions->*field : nullptr;
}

// These two belong to the whole process and not to an engine. Their accessors return addresses, so
// a value written by one caller is seen by every other.
int ext_int_a = -1;
int ext_int_b = -1;

}  // namespace

// A null `f` is stored like any other value and so removes an earlier override.
int ENGINE_set_sm2_decrypt_function(ENGINE* e, SM2_DECRYPT_FUNCTION f) {
  return SetField(e, &EngineExtensions::sm2_decrypt_override, f);
}

SM2_DECRYPT_FUNCTION ENGINE_get_sm2_decrypt_function(const ENGINE* e) {
  return GetField(e, &EngineExtensions::sm2_decrypt_override);
}

int ENGINE_set_ext_function2(ENGINE* e, ENGINE_EXT_FUNCTION f) {
  return SetField(e, &EngineExtensions::ext_function2, f);
}

int ENGINE_set_ext_function3(ENGINE* e, ENGINE_EXT_FUNCTION f) {
  return SetField(e, &EngineExtensions::ext_function3, f);
}

int ENGINE_set_ext_function4(ENGINE* e, ENGINE_EXT_FUNCTION f) {
  return SetField(e, &EngineExtensions::ext_function4, f);
}

ENGINE_EXT_FUNCTION ENGINE_get_ext_function2(const ENGINE* e) {
  return GetField(e, &EngineExtensions::ext_function2);
}

ENGINE_EXT_FUNCTION ENGINE_get_ext_function3(const ENGINE* e) {
  return GetField(e, &EngineExtensions::ext_function3);
}

ENGINE_EXT_FUNCTION ENGINE_get_ext_function4(const ENGINE* e) {
  return GetField(e, &EngineExtensions::ext_function4);
}

int* engine_get_ext_int_a(void) { return &ext_int_a; }

int* engine_get_ext_int_b(void) { return &ext_int_b; }

}  // namespace ext
