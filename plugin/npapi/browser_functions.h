#ifndef VORN_PLUGIN_NPAPI_BROWSER_FUNCTIONS_H
#define VORN_PLUGIN_NPAPI_BROWSER_FUNCTIONS_H

// The plug-in's copy of the browser's function table and the wrappers
// through which every call into the browser goes. Each wrapper has the
// browser function's signature and passes its arguments and result through
// unchanged, except where noted.

#include <cstdint>

#include "npapi/np_function_tables.h"

namespace vorn {

// StoreBrowserFunctions checks `browser` and keeps a copy of it: its `size`
// and `version`, the slots geturl..reloadplugins and
// geturlnotify..setexception, and pluginthreadasynccall, through which the
// capture threads reach the browser's thread; all other slots of the copy
// are null. It
// returns NPERR_INVALID_FUNCTABLE_ERROR for a null or too short table and
// NPERR_INCOMPATIBLE_VERSION_ERROR for a major version other than 0, and
// then leaves the copy as it was.
NPError StoreBrowserFunctions(const NPNetscapeFuncs* browser);

// NPN_Version reports the plug-in's NPAPI version (0.22) and the browser's,
// taken from the stored table, without calling the browser.
void NPN_Version(int* pluginMajor, int* pluginMinor, int* browserMajor,
                 int* browserMinor);

NPError NPN_GetURL(NPP instance, const char* url, const char* target);
NPError NPN_PostURL(NPP instance, const char* url, const char* target,
                    uint32_t len, const char* buf, NPBool file);
NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList);
void NPN_Status(NPP instance, const char* message);
const char* NPN_UserAgent(NPP instance);
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* ptr);
uint32_t NPN_MemFlush(uint32_t size);
void NPN_ReloadPlugins(NPBool reloadPages);
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value);
void NPN_InvalidateRect(NPP instance, NPRect* rect);
void NPN_InvalidateRegion(NPP instance, NPRegion region);
void NPN_ForceRedraw(NPP instance);

// The stream functions need a browser of minor version 8 or later and the
// notifying URL functions one of minor version 9 or later. Against an older
// browser they return NPERR_INCOMPATIBLE_VERSION_ERROR (NPN_Write: -1)
// without calling it.
NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target,
                         void* notifyData);
NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target,
                          uint32_t len, const char* buf, NPBool file,
                          void* notifyData);
NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target,
                      NPStream** stream);
int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer);
NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name);
void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount,
                              NPIdentifier* identifiers);
NPIdentifier NPN_GetIntIdentifier(int32_t intid);
bool NPN_IdentifierIsString(NPIdentifier identifier);
NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier);
int32_t NPN_IntFromIdentifier(NPIdentifier identifier);

NPObject* NPN_CreateObject(NPP npp, NPClass* aClass);
NPObject* NPN_RetainObject(NPObject* obj);
void NPN_ReleaseObject(NPObject* obj);
bool NPN_Invoke(NPP npp, NPObject* obj, NPIdentifier methodName,
                const NPVariant* args, uint32_t argCount, NPVariant* result);
bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args,
                       uint32_t argCount, NPVariant* result);
bool NPN_Evaluate(NPP npp, NPObject* obj, NPString* script,
                  NPVariant* result);
bool NPN_GetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName,
                     NPVariant* result);
bool NPN_SetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName,
                     const NPVariant* value);
bool NPN_RemoveProperty(NPP npp, NPObject* obj, NPIdentifier propertyName);
bool NPN_HasProperty(NPP npp, NPObject* obj, NPIdentifier propertyName);
bool NPN_HasMethod(NPP npp, NPObject* obj, NPIdentifier methodName);
void NPN_ReleaseVariantValue(NPVariant* variant);
void NPN_SetException(NPObject* obj, const NPUTF8* message);

// NPN_PluginThreadAsyncCall asks the browser to call `func` with `userData`
// on its plug-in thread, later; unlike every other wrapper it may be called
// from any thread. A browser without the function is not called, and
// `func` then never runs.
void NPN_PluginThreadAsyncCall(NPP instance, void (*func)(void*),
                               void* userData);

}  // namespace vorn

#endif
