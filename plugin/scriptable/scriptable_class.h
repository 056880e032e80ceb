#ifndef VORN_PLUGIN_SCRIPTABLE_SCRIPTABLE_CLASS_H
#define VORN_PLUGIN_SCRIPTABLE_SCRIPTABLE_CLASS_H

#include "npapi/np_runtime.h"

namespace vorn {

// NPClassAllocate creates the scriptable object for `npp` (the class is not
// looked at) and returns its NPObject part, or null when it cannot be made.
NPObject* NPClassAllocate(NPP npp, NPClass* aClass);

// ScriptablePluginClass returns the one class of the plug-in's scriptable
// objects.
NPClass* ScriptablePluginClass();

}  // namespace vorn

#endif
