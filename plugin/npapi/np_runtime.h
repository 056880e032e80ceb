#ifndef VORN_PLUGIN_NPAPI_NP_RUNTIME_H
#define VORN_PLUGIN_NPAPI_NP_RUNTIME_H

// The scripting half of the NPAPI: identifiers, variants and objects whose
// class is a table of functions that the browser calls.

#include <cstddef>
#include <cstdint>

#include "npapi/np_types.h"

// Opaque to the plug-in: the browser gives equal names equal identifiers,
// so identifiers are compared by value.
using NPIdentifier = void*;

struct NPString {
  const NPUTF8* UTF8Characters;  // not NUL-terminated
  uint32_t UTF8Length;
};

enum NPVariantType : int {
  NPVariantType_Void = 0,
  NPVariantType_Null = 1,
  NPVariantType_Bool = 2,
  NPVariantType_Int32 = 3,
  NPVariantType_Double = 4,
  NPVariantType_String = 5,
  NPVariantType_Object = 6,
};

struct NPObject;

struct NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
};

struct NPClass;

// Every scriptable object begins its NPAPI view with this header; the
// browser sets both fields in NPN_CreateObject and counts references.
struct NPObject {
  NPClass* _class;
  uint32_t referenceCount;
};

inline constexpr uint32_t NP_CLASS_STRUCT_VERSION = 3;

struct NPClass {
  uint32_t structVersion;
  NPObject* (*allocate)(NPP npp, NPClass* aClass);
  void (*deallocate)(NPObject* npobj);
  void (*invalidate)(NPObject* npobj);
  bool (*hasMethod)(NPObject* npobj, NPIdentifier name);
  bool (*invoke)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                 uint32_t argCount, NPVariant* result);
  bool (*invokeDefault)(NPObject* npobj, const NPVariant* args,
                        uint32_t argCount, NPVariant* result);
  bool (*hasProperty)(NPObject* npobj, NPIdentifier name);
  bool (*getProperty)(NPObject* npobj, NPIdentifier name, NPVariant* result);
  bool (*setProperty)(NPObject* npobj, NPIdentifier name,
                      const NPVariant* value);
  bool (*removeProperty)(NPObject* npobj, NPIdentifier name);
  bool (*enumerate)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
  bool (*construct)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                    NPVariant* result);
};

static_assert(sizeof(NPString) == 16, "NPString must match the browser's");
static_assert(offsetof(NPVariant, value) == 8 && sizeof(NPVariant) == 24,
              "NPVariant must match the browser's layout");
static_assert(sizeof(NPObject) == 16, "NPObject must match the browser's");
static_assert(offsetof(NPClass, allocate) == 8 &&
                  offsetof(NPClass, construct) == 96 && sizeof(NPClass) == 104,
              "NPClass: version word, then twelve 8-byte slots");

#endif
