#ifndef VORN_PLUGIN_SCRIPTABLE_SCRIPTABLE_OBJECT_BASE_H
#define VORN_PLUGIN_SCRIPTABLE_SCRIPTABLE_OBJECT_BASE_H

#include <cstdint>

#include "npapi/np_runtime.h"

namespace vorn {

// An NPObject whose class slots reach virtual members. Every operation of
// the base refuses (false); subclasses replace what they support. The
// static NPClass* thunks are the slots of the plug-in's NPClass.
class CScriptablePluginObjectBase : public NPObject {
 public:
  explicit CScriptablePluginObjectBase(NPP npp) : NPObject{}, npp_(npp) {}
  CScriptablePluginObjectBase(const CScriptablePluginObjectBase&) = delete;
  CScriptablePluginObjectBase& operator=(const CScriptablePluginObjectBase&) =
      delete;
  virtual ~CScriptablePluginObjectBase() = default;

  static CScriptablePluginObjectBase* FromNPObject(NPObject* object) {
    return static_cast<CScriptablePluginObjectBase*>(object);
  }

  // Detach cuts the object off from its instance when the instance goes;
  // the page may hold the object longer, and its calls then fail.
  void Detach() { npp_ = nullptr; }
  bool IsAttached() const { return npp_ != nullptr; }
  NPP npp() const { return npp_; }

  virtual void Invalidate() {}
  virtual bool HasMethod(NPIdentifier name);
  virtual bool Invoke(NPIdentifier name, const NPVariant* args,
                      uint32_t argCount, NPVariant* result);
  virtual bool InvokeDefault(const NPVariant* args, uint32_t argCount,
                             NPVariant* result);
  virtual bool HasProperty(NPIdentifier name);
  virtual bool GetProperty(NPIdentifier name, NPVariant* result);
  virtual bool SetProperty(NPIdentifier name, const NPVariant* value);
  virtual bool RemoveProperty(NPIdentifier name);
  virtual bool Enumerate(NPIdentifier** identifiers, uint32_t* count);
  virtual bool Construct(const NPVariant* args, uint32_t argCount,
                         NPVariant* result);

  static void NPClassDeallocate(NPObject* object);
  static void NPClassInvalidate(NPObject* object);
  static bool NPClassHasMethod(NPObject* object, NPIdentifier name);
  static bool NPClassInvoke(NPObject* object, NPIdentifier name,
                            const NPVariant* args, uint32_t argCount,
                            NPVariant* result);
  static bool NPClassInvokeDefault(NPObject* object, const NPVariant* args,
                                   uint32_t argCount, NPVariant* result);
  static bool NPClassHasProperty(NPObject* object, NPIdentifier name);
  static bool NPClassGetProperty(NPObject* object, NPIdentifier name,
                                 NPVariant* result);
  static bool NPClassSetProperty(NPObject* object, NPIdentifier name,
                                 const NPVariant* value);
  static bool NPClassRemoveProperty(NPObject* object, NPIdentifier name);
  static bool NPClassEnumerate(NPObject* object, NPIdentifier** identifiers,
                               uint32_t* count);
  static bool NPClassConstruct(NPObject* object, const NPVariant* args,
                               uint32_t argCount, NPVariant* result);

 private:
  NPP npp_;
};

}  // namespace vorn

#endif
