/*
 * Takes one plug-in library through its life: Load opens it, Initialize exchanges the function
 * tables, NewPage creates instances and Shutdown ends it. The destructor shuts down only when an
 * initialisation succeeded and no Shutdown followed.
 */
#include "browser_host.h"

namespace vorn::host {

std::unique_ptr<BrowserHost> BrowserHost::Load(const std::string& path,
                                               std::string* error) {
  std::unique_ptr<PluginLibrary> library = PluginLibrary::Open(path, error);
  if (!library) return nullptr;
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<BrowserHost>(new BrowserHost(std::move(library)));
}

BrowserHost::~BrowserHost() {
  if (initialized_) Shutdown();
}

NPError BrowserHost::Initialize() {
  table_ = browser_.functions();
  plugin_ = NPPluginFuncs{};
  plugin_.size = sizeof(NPPluginFuncs);
  // Both tables are members, so the addresses passed here stay valid for the host's lifetime.
  const NPError error = entry().initialize(&table_, &plugin_);
  initialized_ = error == NPERR_NO_ERROR;
  return error;
}

NPError BrowserHost::Shutdown() {
  // Cleared whatever the plug-in answers, so the destructor does not shut it down twice.
  initialized_ = false;
  return entry().shutdown();
}

std::unique_ptr<Page> BrowserHost::NewPage(ElementParams params,
                                           NPError* error) {
  auto page = std::make_unique<Page>(browser_, plugin_, std::move(params));
  *error = page->New();
  return page;
}

}  // namespace vorn::host
