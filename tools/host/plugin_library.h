#ifndef VORN_TOOLS_HOST_PLUGIN_LIBRARY_H
#define VORN_TOOLS_HOST_PLUGIN_LIBRARY_H

#include <memory>
#include <string>

#include "npapi/np_entry_points.h"

namespace vorn::host {

struct EntryPoints {
  NP_InitializeFunc initialize;
  NP_ShutdownFunc shutdown;
  NP_GetMIMEDescriptionFunc getMimeDescription;
  NP_GetValueFunc getValue;
};

// A plug-in library loaded with dlopen, unloaded with dlclose when the
// object goes.
class PluginLibrary {
 public:
  // Open loads `path` and resolves the four entry points; on failure it
  // returns null and says why in `*error`.
  static std::unique_ptr<PluginLibrary> Open(const std::string& path,
                                             std::string* error);
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  ~PluginLibrary();

  const EntryPoints& entry() const { return entry_; }

 private:
  PluginLibrary(void* handle, const EntryPoints& entry)
      : handle_(handle), entry_(entry) {}

  void* handle_;
  EntryPoints entry_;
};

}  // namespace vorn::host

#endif
