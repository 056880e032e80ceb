/*
 * Supplies the function table through which the browser creates and drives the scriptable objects.
 * Allocation builds the derived class; the other entries are static functions of the base class,
 * which reach the derived overrides through virtual calls.
 */
#include "scriptable/scriptable_class.h"

#include <new>

#include "scriptable/scriptable_object.h"

namespace vorn {
namespace {

using Base = CScriptablePluginObjectBase;

// The entries are positional and must keep the order of NPClass's members.
NPClass g_scriptableClass = {
    NP_CLASS_STRUCT_VERSION,
    NPClassAllocate,
    Base::NPClassDeallocate,
    Base::NPClassInvalidate,
    Base::NPClassHasMethod,
    Base::NPClassInvoke,
    Base::NPClassInvokeDefault,
    Base::NPClassHasProperty,
    Base::NPClassGetProperty,
    Base::NPClassSetProperty,
    Base::NPClassRemoveProperty,
    Base::NPClassEnumerate,
    Base::NPClassConstruct,
};

}  // namespace

NPObject* NPClassAllocate(NPP npp, NPClass*) {
  // Called from inside the browser: nothing may unwind into it.
  try {
    return new CScriptablePluginObject(npp);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

NPClass* ScriptablePluginClass() { return &g_scriptableClass; }

}  // namespace vorn
