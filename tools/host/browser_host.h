#ifndef VORN_TOOLS_HOST_BROWSER_HOST_H
#define VORN_TOOLS_HOST_BROWSER_HOST_H

#include <memory>
#include <string>

#include "browser.h"
#include "page.h"
#include "plugin_library.h"

namespace vorn::host {

// A browser with one plug-in library loaded: it hands the plug-in the full
// browser table, keeps the plug-in's table and makes pages. Destroying the
// host shuts the plug-in down if that has not happened and unloads it;
// every Page must be gone by then.
class BrowserHost {
 public:
  // Load opens the plug-in library at `path`; null with `*error` set when
  // it cannot be loaded.
  static std::unique_ptr<BrowserHost> Load(const std::string& path,
                                           std::string* error);
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;
  ~BrowserHost();

  // Initialize calls NP_Initialize with the browser's full table.
  NPError Initialize();
  NPError Shutdown();
  // NewPage makes an element with `params` and creates its instance;
  // `*error` receives NPP_New's result.
  std::unique_ptr<Page> NewPage(ElementParams params, NPError* error);

  Browser& browser() { return browser_; }
  const EntryPoints& entry() const { return library_->entry(); }
  const NPPluginFuncs& plugin() const { return plugin_; }

 private:
  explicit BrowserHost(std::unique_ptr<PluginLibrary> library)
      : library_(std::move(library)) {}

  Browser browser_;
  NPNetscapeFuncs table_{};
  NPPluginFuncs plugin_{};
  bool initialized_ = false;
  // Last member: the library is unloaded before the browser goes.
  std::unique_ptr<PluginLibrary> library_;
};

}  // namespace vorn::host

#endif
