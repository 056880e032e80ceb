/*
 * Carries out the library-wide entry points and keeps the scriptable class for PluginClass.
 * Initialisation sets the class and the signal handlers, stores the browser's table and only then
 * fills the plug-in's own, so a refused browser table leaves plugin untouched. Value queries try
 * the library's identity before they fall back to the instance.
 */
#include "module/plugin_module.h"

#include <sys/utsname.h>

#include <cstring>

#include "module/control_signals.h"
#include "module/plugin_callbacks.h"
#include "module/plugin_names.h"
#include "npapi/browser_functions.h"
#include "scriptable/scriptable_class.h"

namespace vorn {
namespace {

NPClass* g_pluginClass = nullptr;

const char* SystemPluginName() {
  struct utsname system {};
  // An empty version contains no "kylin", so a failed uname yields kPluginName.
  if (uname(&system) != 0) system.version[0] = '\0';
  return PluginNameFor(system.version);
}

}  // namespace

NPError InitializeModule(const NPNetscapeFuncs* browser,
                         NPPluginFuncs* plugin) {
  g_pluginClass = ScriptablePluginClass();
  InstallIgnoredSignalHandlers();
  if (const NPError error = StoreBrowserFunctions(browser);
      error != NPERR_NO_ERROR) {
    return error;
  }
  if (plugin == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  FillPluginFunctions(*plugin);
  return NPERR_NO_ERROR;
}

NPError ShutdownModule() { return NPERR_NO_ERROR; }

NPError GetModuleValue(void* instance, NPPVariable variable, void* value) {
  // This step needs no instance, so its variables are answered even when instance is null.
  if (AnswerIdentity(variable, {SystemPluginName(), kPluginDescription},
                     value)) {
    return NPERR_NO_ERROR;
  }
  return NPP_GetValue(static_cast<NPP>(instance), variable, value);
}

const char* PluginNameFor(const char* systemVersion) {
  return strcasestr(systemVersion, "kylin") != nullptr ? kKylinPluginName
                                                        : kPluginName;
}

NPClass* PluginClass() { return g_pluginClass; }

}  // namespace vorn
