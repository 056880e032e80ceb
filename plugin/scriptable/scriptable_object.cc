/*
 * Ties a scriptable object to the plug-in instance behind its NPP and finds that instance's edit
 * core again for later calls. Parameters are read first because the input policy comes from them.
 */
#include "scriptable/scriptable_object.h"

#include "instance/plugin_instance.h"
#include "module/control_signals.h"
#include "scriptable/page_event.h"

namespace vorn {

CScriptablePluginObject::CScriptablePluginObject(NPP npp)
    : CScriptablePluginObjectBase(npp) {
  auto* instance =
      npp != nullptr ? static_cast<CPluginInstance*>(npp->pdata) : nullptr;
  if (instance != nullptr) parameters_ = ReadElementParameters(*instance);
  BlockControlSignals(&signalSet_);
  eventSink_ = PageEventSink{this, FirePageEvent, 0};
  if (instance == nullptr) return;

  // The record carries addresses of this object's own members. Sink and policy are in place before
  // Init runs.
  EditCoreInitRecord record;
  record.eventSinkSet = 1;
  record.eventSink = &eventSink_;
  record.signalSet = &signalSet_;
  instance->SetEventSink(record);
  ApplyInputPolicy(instance->editCore());
  instance->Init();
}

int32_t CScriptablePluginObject::ApplyInputPolicy(CPasswordEditCore& core) {
  core.SetMaxLength(parameters_.maxLength);
  core.SetRestrictRegExp(parameters_.restrictRegExp.c_str());
  return core.SetIntensityRegExp(parameters_.intensityRegExp.c_str());
}

// Looked up for each call instead of being kept, because the instance can go away before the
// script drops its object.
CPasswordEditCore* CScriptablePluginObject::EditCore() const {
  if (!IsAttached() || npp()->pdata == nullptr) return nullptr;
  return &static_cast<CPluginInstance*>(npp()->pdata)->editCore();
}

}  // namespace vorn
