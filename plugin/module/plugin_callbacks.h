#ifndef VORN_PLUGIN_MODULE_PLUGIN_CALLBACKS_H
#define VORN_PLUGIN_MODULE_PLUGIN_CALLBACKS_H

// The callbacks of the plug-in table, one embedding element at a time.
// Each answers NPERR_INVALID_INSTANCE_ERROR for a null instance.

#include "npapi/np_function_tables.h"

namespace vorn {

// What the plug-in, or one instance, tells the browser about itself.
struct PluginIdentity {
  const char* name;
  const char* description;
};

// AnswerIdentity writes the answer to the name, description and XEmbed
// variables into `value` and returns true; for any other variable it
// returns false and leaves `value` alone.
bool AnswerIdentity(NPPVariable variable, const PluginIdentity& identity,
                    void* value);

// FillPluginFunctions writes the table's size (120), version (22) and
// callbacks; `event` and `javaClass` become null and `setvalue` keeps what
// the browser put there.
void FillPluginFunctions(NPPluginFuncs& plugin);

// NPP_New creates the instance object, stores the element's parameters
// and creates the scriptable object, which initialises the instance.
NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16_t mode,
                int16_t argc, char* argn[], char* argv[], NPSavedData* saved);
NPError NPP_Destroy(NPP instance, NPSavedData** save);
// NPP_SetWindow initialises an instance that its scriptable object has not
// initialised, once the window has a native handle.
NPError NPP_SetWindow(NPP instance, NPWindow* window);
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream,
                      NPBool seekable, uint16_t* stype);
NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
int32_t NPP_WriteReady(NPP instance, NPStream* stream);
// NPP_Write drops the data and reports all of it taken.
int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len,
                  void* buffer);
void NPP_Print(NPP instance, NPPrint* platformPrint);
void NPP_URLNotify(NPP instance, const char* url, NPReason reason,
                   void* notifyData);
// NPP_GetValue answers the instance's name, description, need of XEmbed
// and scriptable object (with one more reference for the caller).
NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value);

// Callbacks that neither the plug-in table nor the exports hand out, so no
// browser reaches them.
// NPP_SetValue takes nothing from the browser.
NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value);
// NPP_HandleEvent returns 0: the plug-in draws nothing and handles no window
// event.
int16_t NPP_HandleEvent(NPP instance, void* event);
// NPP_GetMIMEDescription returns the library's second MIME description.
const char* NPP_GetMIMEDescription();

}  // namespace vorn

#endif
