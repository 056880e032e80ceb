/*
 * Bridges the browser's C function table to C++ virtual methods. Each static NPClass function
 * recovers the object from its NPObject and forwards to the matching member function, except
 * deallocation, which deletes it. The virtual defaults here refuse everything, so a derived class
 * overrides just the operations it supports.
 */
#include "scriptable/scriptable_object_base.h"

namespace vorn {

bool CScriptablePluginObjectBase::HasMethod(NPIdentifier) { return false; }

// Returns without writing a result, so a caller must not read one after false.
bool CScriptablePluginObjectBase::Invoke(NPIdentifier, const NPVariant*,
                                         uint32_t, NPVariant*) {
  return false;
}

bool CScriptablePluginObjectBase::InvokeDefault(const NPVariant*, uint32_t,
                                                NPVariant*) {
  return false;
}

// CScriptablePluginObject leaves this and the other property methods as they are, which is how it
// comes to have no properties.
bool CScriptablePluginObjectBase::HasProperty(NPIdentifier) { return false; }

bool CScriptablePluginObjectBase::GetProperty(NPIdentifier, NPVariant*) {
  return false;
}

bool CScriptablePluginObjectBase::SetProperty(NPIdentifier,
                                              const NPVariant*) {
  return false;
}

bool CScriptablePluginObjectBase::RemoveProperty(NPIdentifier) {
  return false;
}

// Neither output is set; the caller may use them only after true.
bool CScriptablePluginObjectBase::Enumerate(NPIdentifier**, uint32_t*) {
  return false;
}

// Refuses use of the object with the script's "new" operator.
bool CScriptablePluginObjectBase::Construct(const NPVariant*, uint32_t,
                                            NPVariant*) {
  return false;
}

// Pairs with the new in NPClassAllocate, so objects of this class must come from there and not
// from the browser's allocator. Null is accepted here, whereas the functions below pass their
// object on unchecked.
void CScriptablePluginObjectBase::NPClassDeallocate(NPObject* object) {
  if (object != nullptr) delete FromNPObject(object);
}

// Does not free the object: script references can outlive the instance, and deallocation follows
// separately once they are gone.
void CScriptablePluginObjectBase::NPClassInvalidate(NPObject* object) {
  FromNPObject(object)->Invalidate();
}

bool CScriptablePluginObjectBase::NPClassHasMethod(NPObject* object,
                                                   NPIdentifier name) {
  return FromNPObject(object)->HasMethod(name);
}

// Arguments and result pass through unchanged. For a CScriptablePluginObject the virtual call
// lands in its own Invoke, which picks the handler by name.
bool CScriptablePluginObjectBase::NPClassInvoke(NPObject* object,
                                                NPIdentifier name,
                                                const NPVariant* args,
                                                uint32_t argCount,
                                                NPVariant* result) {
  return FromNPObject(object)->Invoke(name, args, argCount, result);
}

// Reached when the script calls the object itself instead of one of its methods.
bool CScriptablePluginObjectBase::NPClassInvokeDefault(NPObject* object,
                                                       const NPVariant* args,
                                                       uint32_t argCount,
                                                       NPVariant* result) {
  return FromNPObject(object)->InvokeDefault(args, argCount, result);
}

bool CScriptablePluginObjectBase::NPClassHasProperty(NPObject* object,
                                                     NPIdentifier name) {
  return FromNPObject(object)->HasProperty(name);
}

bool CScriptablePluginObjectBase::NPClassGetProperty(NPObject* object,
                                                     NPIdentifier name,
                                                     NPVariant* result) {
  return FromNPObject(object)->GetProperty(name, result);
}

// The value remains the caller's; an override that wants to keep it has to make its own copy.
bool CScriptablePluginObjectBase::NPClassSetProperty(NPObject* object,
                                                     NPIdentifier name,
                                                     const NPVariant* value) {
  return FromNPObject(object)->SetProperty(name, value);
}

bool CScriptablePluginObjectBase::NPClassRemoveProperty(NPObject* object,
                                                        NPIdentifier name) {
  return FromNPObject(object)->RemoveProperty(name);
}

// An override that returns true hands the identifier array over to the browser, which frees it, so
// it must come from NPN_MemAlloc.
bool CScriptablePluginObjectBase::NPClassEnumerate(NPObject* object,
                                                   NPIdentifier** identifiers,
                                                   uint32_t* count) {
  return FromNPObject(object)->Enumerate(identifiers, count);
}

bool CScriptablePluginObjectBase::NPClassConstruct(NPObject* object,
                                                   const NPVariant* args,
                                                   uint32_t argCount,
                                                   NPVariant* result) {
  return FromNPObject(object)->Construct(args, argCount, result);
}

}  // namespace vorn
