/*
 * Loads a plug-in and hands it out only when all its entry points resolve, so a PluginLibrary
 * never holds a partly filled table.
 */
#include "plugin_library.h"

#include <dlfcn.h>

namespace vorn::host {
namespace {

template <typename Function>
bool Resolve(void* handle, const char* name, Function* function,
             std::string* error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    *error = std::string("entry point ") + name + " not found";
    return false;
  }
  *function = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::string& path,
                                                   std::string* error) {
  // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
  // the plug-in's symbols from libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = dlerror();
    return nullptr;
  }
  EntryPoints entry{};
  // The chain stops at the first missing name, which is the one `*error` reports.
  if (!Resolve(handle, "NP_Initialize", &entry.initialize, error) ||
      !Resolve(handle, "NP_Shutdown", &entry.shutdown, error) ||
      !Resolve(handle, "NP_GetMIMEDescription", &entry.getMimeDescription,
               error) ||
      !Resolve(handle, "NP_GetValue", &entry.getValue, error)) {
    dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, entry));
}

PluginLibrary::~PluginLibrary() { dlclose(handle_); }

}  // namespace vorn::host
