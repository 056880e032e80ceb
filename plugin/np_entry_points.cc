// The four symbols the browser looks up; everything behind them lives in
// vorn_plugin.

#include "module/plugin_module.h"
#include "module/plugin_names.h"
#include "vorn/export.h"

extern "C" {

VORN_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser,
                                  NPPluginFuncs* plugin) {
  return vorn::InitializeModule(browser, plugin);
}

VORN_EXPORT NPError NP_Shutdown() { return vorn::ShutdownModule(); }

VORN_EXPORT const char* NP_GetMIMEDescription() {
  return vorn::kMimeDescription;
}

VORN_EXPORT NPError NP_GetValue(void* instance, NPPVariable variable,
                                void* value) {
  return vorn::GetModuleValue(instance, variable, value);
}

}  // extern "C"
