/*
 * Fixes the binary layout of the two tables and checks it at compile time. The plug-in copies the
 * slots it uses out of the browser's table and writes its callbacks into the other. Nothing checks
 * a slot's type at run time, so moving, adding or removing a member in the middle would make a
 * call land in a different function. Slot turns a slot number into a byte offset, and the
 * static_asserts hold selected members and both sizes to such offsets. They hold only where
 * pointers are 8 bytes wide.
 */
#ifndef VORN_PLUGIN_NPAPI_NP_FUNCTION_TABLES_H
#define VORN_PLUGIN_NPAPI_NP_FUNCTION_TABLES_H

// The two tables that NP_Initialize exchanges: the browser's functions for
// the plug-in, and the plug-in's callbacks for the browser. Both start with
// two 16-bit fields (size, version) followed by 8-byte function slots in a
// fixed order that browser and plug-in must agree on.

#include <cstddef>
#include <cstdint>

#include "npapi/np_runtime.h"
#include "npapi/np_types.h"

// The order and signatures of the members are the contract; their names never reach the browser.
// 48 slots follow the 8-byte head, which gives 8 + 48 * 8 = 392 bytes. StoreBrowserFunctions
// copies slots 0 to 11, 14 to 39 and 43, so a wrapper for any other slot needs that copy widened
// first.
struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;  // major in the high byte, minor in the low byte
  NPError (*geturl)(NPP instance, const char* url, const char* target);
  NPError (*posturl)(NPP instance, const char* url, const char* target,
                     uint32_t len, const char* buf, NPBool file);
  NPError (*requestread)(NPStream* stream, NPByteRange* rangeList);
  NPError (*newstream)(NPP instance, NPMIMEType type, const char* target,
                       NPStream** stream);
  int32_t (*write)(NPP instance, NPStream* stream, int32_t len, void* buffer);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*status)(NPP instance, const char* message);
  const char* (*uagent)(NPP instance);
  void* (*memalloc)(uint32_t size);
  void (*memfree)(void* ptr);
  uint32_t (*memflush)(uint32_t size);
  void (*reloadplugins)(NPBool reloadPages);
  // Slots 12 and 13 are not copied, but they must stay declared to keep geturlnotify at slot 14.
  void* (*getJavaEnv)();
  void* (*getJavaPeer)(NPP instance);
  NPError (*geturlnotify)(NPP instance, const char* url, const char* target,
                          void* notifyData);
  NPError (*posturlnotify)(NPP instance, const char* url, const char* target,
                           uint32_t len, const char* buf, NPBool file,
                           void* notifyData);
  // The variable's type tells whose property is meant: getvalue asks for one of the browser's
  // (NPNVariable), setvalue changes one of the plug-in's (NPPVariable). NPPluginFuncs pairs them
  // the other way round.
  NPError (*getvalue)(NPP instance, NPNVariable variable, void* value);
  NPError (*setvalue)(NPP instance, NPPVariable variable, void* value);
  void (*invalidaterect)(NPP instance, NPRect* rect);
  void (*invalidateregion)(NPP instance, NPRegion region);
  void (*forceredraw)(NPP instance);
  NPIdentifier (*getstringidentifier)(const NPUTF8* name);
  void (*getstringidentifiers)(const NPUTF8** names, int32_t nameCount,
                               NPIdentifier* identifiers);
  NPIdentifier (*getintidentifier)(int32_t intid);
  bool (*identifierisstring)(NPIdentifier identifier);
  NPUTF8* (*utf8fromidentifier)(NPIdentifier identifier);
  int32_t (*intfromidentifier)(NPIdentifier identifier);
  NPObject* (*createobject)(NPP npp, NPClass* aClass);
  NPObject* (*retainobject)(NPObject* obj);
  void (*releaseobject)(NPObject* obj);
  bool (*invoke)(NPP npp, NPObject* obj, NPIdentifier methodName,
                 const NPVariant* args, uint32_t argCount, NPVariant* result);
  bool (*invokeDefault)(NPP npp, NPObject* obj, const NPVariant* args,
                        uint32_t argCount, NPVariant* result);
  bool (*evaluate)(NPP npp, NPObject* obj, NPString* script,
                   NPVariant* result);
  bool (*getproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName,
                      NPVariant* result);
  bool (*setproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName,
                      const NPVariant* value);
  bool (*removeproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  bool (*hasproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  bool (*hasmethod)(NPP npp, NPObject* obj, NPIdentifier methodName);
  void (*releasevariantvalue)(NPVariant* variant);
  void (*setexception)(NPObject* obj, const NPUTF8* message);
  // From here to the end only pluginthreadasynccall is copied; the other slots are null in the
  // stored table.
  void (*pushpopupsenabledstate)(NPP npp, NPBool enabled);
  void (*poppopupsenabledstate)(NPP npp);
  bool (*enumerate)(NPP npp, NPObject* obj, NPIdentifier** identifier,
                    uint32_t* count);
  void (*pluginthreadasynccall)(NPP instance, void (*func)(void*),
                                void* userData);
  bool (*construct)(NPP npp, NPObject* obj, const NPVariant* args,
                    uint32_t argCount, NPVariant* result);
  NPError (*getvalueforurl)(NPP npp, NPNURLVariable variable, const char* url,
                            char** value, uint32_t* len);
  NPError (*setvalueforurl)(NPP npp, NPNURLVariable variable, const char* url,
                            const char* value, uint32_t len);
  NPError (*getauthenticationinfo)(NPP npp, const char* protocol,
                                   const char* host, int32_t port,
                                   const char* scheme, const char* realm,
                                   char** username, uint32_t* ulen,
                                   char** password, uint32_t* plen);
};

// The browser passes this table in and FillPluginFunctions writes into it. It has 14 slots after
// the 8-byte head: 8 + 14 * 8 = 120 bytes.
struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*newp)(NPMIMEType pluginType, NPP instance, uint16_t mode,
                  int16_t argc, char* argn[], char* argv[],
                  NPSavedData* saved);
  NPError (*destroy)(NPP instance, NPSavedData** save);
  NPError (*setwindow)(NPP instance, NPWindow* window);
  NPError (*newstream)(NPP instance, NPMIMEType type, NPStream* stream,
                       NPBool seekable, uint16_t* stype);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*asfile)(NPP instance, NPStream* stream, const char* fname);
  int32_t (*writeready)(NPP instance, NPStream* stream);
  int32_t (*write)(NPP instance, NPStream* stream, int32_t offset, int32_t len,
                   void* buffer);
  void (*print)(NPP instance, NPPrint* platformPrint);
  int16_t (*event)(NPP instance, void* event);
  void (*urlnotify)(NPP instance, const char* url, NPReason reason,
                    void* notifyData);
  // A data pointer and not a callback, yet it takes a full slot (11) and so keeps getvalue at slot
  // 12.
  void* javaClass;
  NPError (*getvalue)(NPP instance, NPPVariable variable, void* value);
  NPError (*setvalue)(NPP instance, NPNVariable variable, void* value);
};

// The shortest browser table the plug-in accepts: everything up to and
// including getauthenticationinfo.
inline constexpr uint16_t kBrowserTableMinimumSize = 392;
inline constexpr uint16_t kPluginTableSize = 120;
// Encoded like the browser's version, with the major in the high byte: 22 is 0x0016, so 0.22.
inline constexpr uint16_t kPluginTableVersion = 22;

namespace vorn::npapi_layout {
// The two 16-bit fields take 4 bytes and alignment pads them to 8, so slot 0 starts at 8 and slot
// 14 at 8 + 8 * 14 = 120.
constexpr size_t Slot(size_t index) { return 8 + 8 * index; }
}  // namespace vorn::npapi_layout

// The first four asserts pin the ends of the two ranges that CopySlots copies, offsets 8 to 104
// and 120 to 328. Exchanging two slots inside a range keeps them true, so the order in between has
// to be checked by hand.
static_assert(offsetof(NPNetscapeFuncs, geturl) == vorn::npapi_layout::Slot(0));
static_assert(offsetof(NPNetscapeFuncs, reloadplugins) ==
              vorn::npapi_layout::Slot(11));
static_assert(offsetof(NPNetscapeFuncs, geturlnotify) ==
              vorn::npapi_layout::Slot(14));
static_assert(offsetof(NPNetscapeFuncs, setexception) ==
              vorn::npapi_layout::Slot(39));
// With enumerate at slot 42 and construct at 44, pluginthreadasynccall between them can only be
// slot 43, offset 352.
static_assert(offsetof(NPNetscapeFuncs, enumerate) ==
              vorn::npapi_layout::Slot(42));
static_assert(offsetof(NPNetscapeFuncs, construct) ==
              vorn::npapi_layout::Slot(44));
// Ties the accepted minimum to the struct, so a size that passes the check covers every member
// declared here.
static_assert(sizeof(NPNetscapeFuncs) == kBrowserTableMinimumSize);

static_assert(offsetof(NPPluginFuncs, newp) == vorn::npapi_layout::Slot(0));
static_assert(offsetof(NPPluginFuncs, event) == vorn::npapi_layout::Slot(9));
static_assert(offsetof(NPPluginFuncs, javaClass) ==
              vorn::npapi_layout::Slot(11));
// setvalue is the last slot: it starts at 8 + 8 * 13 = 112 and ends at 120, the table's size.
static_assert(offsetof(NPPluginFuncs, setvalue) ==
              vorn::npapi_layout::Slot(13));
static_assert(sizeof(NPPluginFuncs) == kPluginTableSize);

#endif
