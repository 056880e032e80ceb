#ifndef VORN_PLUGIN_KEEP_LOADED_H
#define VORN_PLUGIN_KEEP_LOADED_H

#include <dlfcn.h>

namespace vorn {

// LoadedFileOf returns the path of the loaded object (the program or a
// shared library) that holds `address`, or null when none does.
inline const char* LoadedFileOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 ? info.dli_fname : nullptr;
}

// KeepLoaded keeps the loaded shared library at `path` in memory until the
// process ends, whatever unloads are asked for later. It returns false when
// `path` is null or names nothing loaded.
inline bool KeepLoaded(const char* path) {
  return path != nullptr && dlopen(path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

}  // namespace vorn

#endif  // VORN_PLUGIN_KEEP_LOADED_H
