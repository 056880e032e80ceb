/*
 * Ties each embedding element to one CPluginInstance through the pdata pointer of its NPP. NPP_New
 * creates the object and fills pdata, NPP_Destroy shuts it down and clears pdata, and the
 * callbacks that need the object look it up there and allow for null. Stream data is accepted and
 * dropped. FillPluginFunctions puts the callbacks into the browser's table, and AnswerIdentity
 * serves both the library-wide and the per-instance value queries.
 */
#include "module/plugin_callbacks.h"

#include <memory>
#include <new>

#include "instance/plugin_instance.h"
#include "module/plugin_names.h"

namespace vorn {
namespace {

// 268,435,455 bytes, offered whenever the browser asks, so it need not hold back data that
// NPP_Write discards anyway.
constexpr int32_t kWriteReadyBytes = 0x0FFFFFFF;

CPluginInstance* InstanceOf(NPP instance) {
  return static_cast<CPluginInstance*>(instance->pdata);
}

}  // namespace

// The variable decides what value must point to: a const char* for the two strings, an NPBool for
// XEmbed. The string pointers are handed out uncopied, so identity must refer to text that
// outlives the call, as the constants in plugin_names.h do.
bool AnswerIdentity(NPPVariable variable, const PluginIdentity& identity,
                    void* value) {
  switch (variable) {
    case NPPVpluginNameString:
      *static_cast<const char**>(value) = identity.name;
      return true;
    case NPPVpluginDescriptionString:
      *static_cast<const char**>(value) = identity.description;
      return true;
    case NPPVpluginNeedsXEmbed:
      *static_cast<NPBool*>(value) = true;
      return true;
    default:
      return false;
  }
}

void FillPluginFunctions(NPPluginFuncs& plugin) {
  plugin.size = kPluginTableSize;
  plugin.version = kPluginTableVersion;
  plugin.newp = NPP_New;
  plugin.destroy = NPP_Destroy;
  plugin.setwindow = NPP_SetWindow;
  plugin.newstream = NPP_NewStream;
  plugin.destroystream = NPP_DestroyStream;
  plugin.asfile = NPP_StreamAsFile;
  plugin.writeready = NPP_WriteReady;
  plugin.write = NPP_Write;
  plugin.print = NPP_Print;
  plugin.event = nullptr;
  plugin.urlnotify = NPP_URLNotify;
  plugin.javaClass = nullptr;
  plugin.getvalue = NPP_GetValue;
}

NPError NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t argc, char* argn[],
                char* argv[], NPSavedData*) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  // Nothing may unwind into the browser.
  try {
    // The unique_ptr owns the instance until release(), so a bad_alloc in SetParams or
    // CreateScriptableObject deletes it during unwinding.
    auto plugin = std::make_unique<CPluginInstance>(instance);
    plugin->SetParams(argc, argn, argv);
    // Set before CreateScriptableObject, so whatever that call reaches can already find the
    // instance through the NPP.
    instance->pdata = plugin.get();
    plugin->CreateScriptableObject();
    plugin.release();
  } catch (const std::bad_alloc&) {
    // The instance may have been deleted by now, and a pdata left set would make NPP_Destroy
    // delete it again.
    instance->pdata = nullptr;
    return NPERR_OUT_OF_MEMORY_ERROR;
  }
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  if (CPluginInstance* plugin = InstanceOf(instance)) {
    plugin->Shut();
    delete plugin;
    instance->pdata = nullptr;
  }
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  CPluginInstance* plugin = InstanceOf(instance);
  if (window == nullptr || plugin == nullptr) return NPERR_GENERIC_ERROR;
  // The browser calls this again when the window changes, so the IsInitialized test keeps Init
  // from running on a ready instance.
  if (!plugin->IsInitialized() && window->window != nullptr) plugin->Init();
  return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream*, NPBool,
                      uint16_t*) {
  return instance == nullptr ? NPERR_INVALID_INSTANCE_ERROR : NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(NPP instance, NPStream*, NPReason) {
  return instance == nullptr ? NPERR_INVALID_INSTANCE_ERROR : NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) {}

int32_t NPP_WriteReady(NPP instance, NPStream*) {
  return instance == nullptr ? NPERR_INVALID_INSTANCE_ERROR : kWriteReadyBytes;
}

int32_t NPP_Write(NPP instance, NPStream*, int32_t, int32_t len, void*) {
  return instance == nullptr ? NPERR_INVALID_INSTANCE_ERROR : len;
}

void NPP_Print(NPP, NPPrint*) {}

void NPP_URLNotify(NPP, const char*, NPReason, void*) {}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  CPluginInstance* plugin = InstanceOf(instance);
  if (plugin == nullptr) return NPERR_GENERIC_ERROR;
  if (AnswerIdentity(variable, {kInstanceName, kInstanceDescription}, value)) {
    return NPERR_NO_ERROR;
  }
  if (variable != NPPVpluginScriptableNPObject) return NPERR_GENERIC_ERROR;
  // A null object is still written to value, but the error result marks it as no answer.
  NPObject* object = plugin->GetScriptableObject();
  *static_cast<NPObject**>(value) = object;
  return object != nullptr ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
}

NPError NPP_SetValue(NPP instance, NPNVariable, void*) {
  return instance == nullptr ? NPERR_INVALID_INSTANCE_ERROR : NPERR_NO_ERROR;
}

int16_t NPP_HandleEvent(NPP instance, void* event) {
  if (instance == nullptr || InstanceOf(instance) == nullptr) return 0;
  return InstanceOf(instance)->HandleEvent(event);
}

const char* NPP_GetMIMEDescription() { return kSecondMimeDescription; }

}  // namespace vorn
