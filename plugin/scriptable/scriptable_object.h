#ifndef VORN_PLUGIN_SCRIPTABLE_SCRIPTABLE_OBJECT_H
#define VORN_PLUGIN_SCRIPTABLE_SCRIPTABLE_OBJECT_H

#include <signal.h>

#include <cstdint>

#include "edit_core/page_event_sink.h"
#include "edit_core/password_edit_core.h"
#include "scriptable/element_parameters.h"
#include "scriptable/scriptable_object_base.h"

namespace vorn {

// What the page's script sees of one embedding element: fifteen methods
// over the instance's edit core, no properties. Construction reads the
// element's parameters, blocks the control signals in the calling thread,
// hands the event sink and the input policy to the edit core and
// initialises the instance.
class CScriptablePluginObject : public CScriptablePluginObjectBase {
 public:
  explicit CScriptablePluginObject(NPP npp);

  // HasMethod is true for the fifteen method names.
  bool HasMethod(NPIdentifier name) override;
  // Invoke runs the method `name`; false for any other name (the result is
  // then untouched) and for every call once the instance is gone.
  bool Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount,
              NPVariant* result) override;
  // InvokeDefault answers the String "default method return val".
  bool InvokeDefault(const NPVariant* args, uint32_t argCount,
                     NPVariant* result) override;

  // ApplyInputPolicy gives `core` the maximum length and both patterns; it
  // returns the result of setting the complexity pattern.
  int32_t ApplyInputPolicy(CPasswordEditCore& core);

  const ElementParameters& parameters() const { return parameters_; }

 private:
  using Handler = bool (CScriptablePluginObject::*)(CPasswordEditCore& core,
                                                    const NPVariant* args,
                                                    uint32_t argCount,
                                                    NPVariant* result);
  struct Method {
    const char* name;
    Handler handler;
  };
  static const Method kMethods[];

  const Method* FindMethod(NPIdentifier name) const;
  CPasswordEditCore* EditCore() const;
  // DecodeEncryptionKey sets `out` to the built-in public key that
  // "CipherType" and "KeyName" choose.
  int32_t DecodeEncryptionKey(WipingBuffer* out) const;

  bool GetVersion(CPasswordEditCore&, const NPVariant*, uint32_t, NPVariant*);
  bool Clear(CPasswordEditCore&, const NPVariant*, uint32_t, NPVariant*);
  bool SetInputChar(CPasswordEditCore&, const NPVariant*, uint32_t,
                    NPVariant*);
  bool GetLengthIntensity(CPasswordEditCore&, const NPVariant*, uint32_t,
                          NPVariant*);
  bool GetComplexIntensity(CPasswordEditCore&, const NPVariant*, uint32_t,
                           NPVariant*);
  bool GetValue(CPasswordEditCore&, const NPVariant*, uint32_t, NPVariant*);
  bool GetClientRandom(CPasswordEditCore&, const NPVariant*, uint32_t,
                       NPVariant*);
  bool GetPasswordHash(CPasswordEditCore&, const NPVariant*, uint32_t,
                       NPVariant*);
  bool GetPasswordLength(CPasswordEditCore&, const NPVariant*, uint32_t,
                         NPVariant*);
  bool GetPasswordStrength(CPasswordEditCore&, const NPVariant*, uint32_t,
                           NPVariant*);
  bool IsWeakPassword(CPasswordEditCore&, const NPVariant*, uint32_t,
                      NPVariant*);
  // machineIP, machineMAC, machineBIO, machineHARD: `kInfoType` 1 to 4.
  template <int32_t kInfoType>
  bool MachineInfo(CPasswordEditCore&, const NPVariant*, uint32_t,
                   NPVariant*);

  ElementParameters parameters_;
  PageEventSink eventSink_{};
  sigset_t signalSet_{};
};

}  // namespace vorn

#endif
