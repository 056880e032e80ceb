/*
 * Keeps a private copy of the browser's function table and forwards the NPN_ calls through it.
 * StoreBrowserFunctions checks the table, builds the copy and replaces g_browser as its last step.
 * It must have succeeded before the plain forwarding wrappers are used, because the slots start
 * out null and those wrappers call them without a test. The stream and notifying URL wrappers
 * compare the browser's minor version first. g_browser has no lock, so the table has to be stored
 * before other threads use it.
 */
#include "npapi/browser_functions.h"

#include <cstddef>
#include <cstring>

namespace vorn {
namespace {

// All zero until the first successful store; the version then reads as minor 0, which the stream
// and notify wrappers refuse.
NPNetscapeFuncs g_browser{};

constexpr uint8_t kMinorWithStreams = 8;
constexpr uint8_t kMinorWithNotify = 9;

// Keeps the low byte: version 0x0009 gives 9 and passes both limits, while 0x0008 allows the
// stream functions only.
uint8_t BrowserMinor() { return g_browser.version & 0xFF; }

// Copies the slots from `first` through `last`, both members of the table.
template <typename First, typename Last>
void CopySlots(const NPNetscapeFuncs& from, NPNetscapeFuncs& to,
               First NPNetscapeFuncs::*first, Last NPNetscapeFuncs::*last) {
  // The copy takes the raw bytes from the start of the first slot to the end of the last, so it
  // relies on the two lying in this order in the table. For geturl to reloadplugins that is offset
  // 8 to 104, 96 bytes or 12 slots.
  const auto begin = reinterpret_cast<const char*>(&(from.*first));
  const auto end = reinterpret_cast<const char*>(&(from.*last)) + sizeof(Last);
  std::memcpy(&(to.*first), begin, static_cast<size_t>(end - begin));
}

}  // namespace

NPError StoreBrowserFunctions(const NPNetscapeFuncs* browser) {
  if (browser == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  // The high byte is the major version: 0x001B (0.27) passes, 0x0100 (1.0) is refused.
  if ((browser->version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  // Checked before any slot is read. A longer table is accepted and its extra slots are ignored.
  if (browser->size < kBrowserTableMinimumSize) {
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  // Zero-initialised so that slots not copied below stay null and do not hold stray values.
  NPNetscapeFuncs copy{};
  copy.size = browser->size;
  copy.version = browser->version;
  CopySlots(*browser, copy, &NPNetscapeFuncs::geturl,
            &NPNetscapeFuncs::reloadplugins);
  // Resumes at slot 14, past getJavaEnv and getJavaPeer, and ends at slot 39: 26 slots, 208 bytes.
  CopySlots(*browser, copy, &NPNetscapeFuncs::geturlnotify,
            &NPNetscapeFuncs::setexception);
  // Slot 43 lies beyond the second range, so it is copied by itself. It may be null, which
  // NPN_PluginThreadAsyncCall handles.
  copy.pluginthreadasynccall = browser->pluginthreadasynccall;
  g_browser = copy;
  return NPERR_NO_ERROR;
}

// All four pointers are written without a test, so none may be null.
void NPN_Version(int* pluginMajor, int* pluginMinor, int* browserMajor,
                 int* browserMinor) {
  *pluginMajor = 0;
  *pluginMinor = kPluginTableVersion;
  *browserMajor = g_browser.version >> 8;
  *browserMinor = g_browser.version & 0xFF;
}

NPError NPN_GetURL(NPP instance, const char* url, const char* target) {
  return g_browser.geturl(instance, url, target);
}

NPError NPN_PostURL(NPP instance, const char* url, const char* target,
                    uint32_t len, const char* buf, NPBool file) {
  return g_browser.posturl(instance, url, target, len, buf, file);
}

NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList) {
  return g_browser.requestread(stream, rangeList);
}

void NPN_Status(NPP instance, const char* message) {
  g_browser.status(instance, message);
}

const char* NPN_UserAgent(NPP instance) { return g_browser.uagent(instance); }

void* NPN_MemAlloc(uint32_t size) { return g_browser.memalloc(size); }

void NPN_MemFree(void* ptr) { g_browser.memfree(ptr); }

uint32_t NPN_MemFlush(uint32_t size) { return g_browser.memflush(size); }

void NPN_ReloadPlugins(NPBool reloadPages) {
  g_browser.reloadplugins(reloadPages);
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
  return g_browser.getvalue(instance, variable, value);
}

NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value) {
  return g_browser.setvalue(instance, variable, value);
}

void NPN_InvalidateRect(NPP instance, NPRect* rect) {
  g_browser.invalidaterect(instance, rect);
}

void NPN_InvalidateRegion(NPP instance, NPRegion region) {
  g_browser.invalidateregion(instance, region);
}

void NPN_ForceRedraw(NPP instance) { g_browser.forceredraw(instance); }

NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target,
                         void* notifyData) {
  // Tested before the slot is used, since a browser below minor 9 is not expected to provide it.
  if (BrowserMinor() < kMinorWithNotify) {
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  return g_browser.geturlnotify(instance, url, target, notifyData);
}

NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target,
                          uint32_t len, const char* buf, NPBool file,
                          void* notifyData) {
  if (BrowserMinor() < kMinorWithNotify) {
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  return g_browser.posturlnotify(instance, url, target, len, buf, file,
                                 notifyData);
}

NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target,
                      NPStream** stream) {
  if (BrowserMinor() < kMinorWithStreams) {
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  return g_browser.newstream(instance, type, target, stream);
}

int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer) {
  // The normal result is a byte count, so failure is a negative number here and not an NPError
  // code.
  if (BrowserMinor() < kMinorWithStreams) return -1;
  return g_browser.write(instance, stream, len, buffer);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (BrowserMinor() < kMinorWithStreams) {
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  return g_browser.destroystream(instance, stream, reason);
}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name) {
  return g_browser.getstringidentifier(name);
}

void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount,
                              NPIdentifier* identifiers) {
  g_browser.getstringidentifiers(names, nameCount, identifiers);
}

NPIdentifier NPN_GetIntIdentifier(int32_t intid) {
  return g_browser.getintidentifier(intid);
}

bool NPN_IdentifierIsString(NPIdentifier identifier) {
  return g_browser.identifierisstring(identifier);
}

// The browser allocates the returned string, and the caller gives it back with NPN_MemFree.
NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier) {
  return g_browser.utf8fromidentifier(identifier);
}

int32_t NPN_IntFromIdentifier(NPIdentifier identifier) {
  return g_browser.intfromidentifier(identifier);
}

NPObject* NPN_CreateObject(NPP npp, NPClass* aClass) {
  return g_browser.createobject(npp, aClass);
}

NPObject* NPN_RetainObject(NPObject* obj) {
  return g_browser.retainobject(obj);
}

void NPN_ReleaseObject(NPObject* obj) { g_browser.releaseobject(obj); }

bool NPN_Invoke(NPP npp, NPObject* obj, NPIdentifier methodName,
                const NPVariant* args, uint32_t argCount, NPVariant* result) {
  return g_browser.invoke(npp, obj, methodName, args, argCount, result);
}

bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args,
                       uint32_t argCount, NPVariant* result) {
  return g_browser.invokeDefault(npp, obj, args, argCount, result);
}

bool NPN_Evaluate(NPP npp, NPObject* obj, NPString* script,
                  NPVariant* result) {
  return g_browser.evaluate(npp, obj, script, result);
}

bool NPN_GetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName,
                     NPVariant* result) {
  return g_browser.getproperty(npp, obj, propertyName, result);
}

bool NPN_SetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName,
                     const NPVariant* value) {
  return g_browser.setproperty(npp, obj, propertyName, value);
}

bool NPN_RemoveProperty(NPP npp, NPObject* obj, NPIdentifier propertyName) {
  return g_browser.removeproperty(npp, obj, propertyName);
}

bool NPN_HasProperty(NPP npp, NPObject* obj, NPIdentifier propertyName) {
  return g_browser.hasproperty(npp, obj, propertyName);
}

bool NPN_HasMethod(NPP npp, NPObject* obj, NPIdentifier methodName) {
  return g_browser.hasmethod(npp, obj, methodName);
}

// Frees what a variant owns, such as a string or an object reference that NPN_Invoke, NPN_Evaluate
// or NPN_GetProperty left in its result.
void NPN_ReleaseVariantValue(NPVariant* variant) {
  g_browser.releasevariantvalue(variant);
}

void NPN_SetException(NPObject* obj, const NPUTF8* message) {
  g_browser.setexception(obj, message);
}

void NPN_PluginThreadAsyncCall(NPP instance, void (*func)(void*),
                               void* userData) {
  // The void result does not tell the caller that the request was dropped and userData not handed
  // on.
  if (g_browser.pluginthreadasynccall == nullptr) return;
  g_browser.pluginthreadasynccall(instance, func, userData);
}

}  // namespace vorn
