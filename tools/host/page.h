#ifndef VORN_TOOLS_HOST_PAGE_H
#define VORN_TOOLS_HOST_PAGE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser.h"
#include "npapi/np_function_tables.h"

namespace vorn::host {

using ElementParams = std::vector<std::pair<std::string, std::string>>;

// One argument of a scripted call, held by the page.
class ScriptArg {
 public:
  static ScriptArg Void();
  static ScriptArg Null();
  static ScriptArg Bool(bool value);
  static ScriptArg Int32(int32_t value);
  static ScriptArg Double(double value);
  static ScriptArg String(std::string text);

  NPVariantType type() const { return variant_.type; }
  const std::string& text() const { return text_; }
  // The variant to pass; a String points into this argument.
  NPVariant ToVariant() const;

 private:
  ScriptArg();

  NPVariant variant_;
  std::string text_;
};

// What a method call gave back. A String result lives in browser memory
// until the result goes, as a browser releases it once script has it.
class ScriptResult {
 public:
  ScriptResult(Browser& browser, bool ok, const NPVariant& value)
      : browser_(&browser), ok_(ok), value_(value) {}
  ScriptResult(ScriptResult&& other) noexcept;
  ScriptResult& operator=(ScriptResult&&) = delete;
  ~ScriptResult();

  bool ok() const { return ok_; }
  const NPVariant& value() const { return value_; }
  std::string text() const;

 private:
  Browser* browser_;
  bool ok_;
  NPVariant value_;
};

// One embedding element of a page: its NPP, its parameters and the page's
// reference to the scriptable object.
class Page {
 public:
  Page(Browser& browser, const NPPluginFuncs& plugin, ElementParams params);
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  // Destroys the instance if that has not happened, then drops the page's
  // reference to the object.
  ~Page();

  // New creates the plug-in instance (NPP_New).
  NPError New();
  // Object asks the instance for its scriptable object once
  // (NPPVpluginScriptableNPObject) and keeps the reference; null when the
  // plug-in gives none.
  NPObject* Object();
  ScriptResult Invoke(const std::string& method,
                      const std::vector<ScriptArg>& args = {});
  // HasMethod asks the object whether it has `method`, as script does
  // before a call; false without an object.
  bool HasMethod(const std::string& method);
  ScriptResult InvokeDefault();
  // Destroy ends the instance (NPP_Destroy), drops the calls still queued
  // for it and frees its NPP, as a browser does; the page may still hold
  // the object, as a page's script can.
  NPError Destroy();
  // ReleaseObject drops the page's reference to the object.
  void ReleaseObject();

  // Null once the instance is destroyed.
  NPP npp() { return npp_.get(); }

 private:
  Browser& browser_;
  const NPPluginFuncs& plugin_;
  ElementParams params_;
  std::unique_ptr<NPP_t> npp_ = std::make_unique<NPP_t>();
  bool queried_ = false;
  NPObject* object_ = nullptr;
};

}  // namespace vorn::host

#endif
