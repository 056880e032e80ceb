#ifndef VORN_PLUGIN_MODULE_PLUGIN_MODULE_H
#define VORN_PLUGIN_MODULE_PLUGIN_MODULE_H

// What the four exported entry points do; the exports themselves only
// forward here.

#include "npapi/np_function_tables.h"

namespace vorn {

// InitializeModule installs the empty control-signal handlers (before any
// check, so they are in place even when it fails), keeps a copy of
// `browser` and fills `plugin` with the plug-in's callbacks. It returns the
// browser table's refusal, NPERR_INVALID_FUNCTABLE_ERROR for a null
// `plugin`, or NPERR_NO_ERROR.
NPError InitializeModule(const NPNetscapeFuncs* browser, NPPluginFuncs* plugin);

// ShutdownModule returns NPERR_NO_ERROR; the table copy, the class and the
// signal handlers stay as they are.
NPError ShutdownModule();

// GetModuleValue answers the plug-in's name, description and need of
// XEmbed, and hands every other variable to NPP_GetValue with `instance`
// taken as the NPP.
NPError GetModuleValue(void* instance, NPPVariable variable, void* value);

// PluginNameFor returns the plug-in name for a system whose uname version
// field is `systemVersion`: the Kylin name when it contains "kylin" in any
// letter case.
const char* PluginNameFor(const char* systemVersion);

// PluginClass returns the scriptable objects' class, or null before the
// first InitializeModule.
NPClass* PluginClass();

}  // namespace vorn

#endif
