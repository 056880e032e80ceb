/*
 * Holds the state of one plug-in instance: it stores the element's parameters, owns the edit core
 * and hands out the scriptable object, which is created on first request. SetEventSink fills the
 * record that Init passes to the edit core, so it has to run first for its values to be included.
 */
#include "instance/plugin_instance.h"

#include "module/plugin_module.h"
#include "npapi/browser_functions.h"
#include "scriptable/scriptable_object_base.h"

namespace vorn {

CPluginInstance::CPluginInstance(NPP npp)
    : npp_(npp), editCore_(std::make_unique<CPasswordEditCore>()) {}

CPluginInstance::~CPluginInstance() {
  editCore_.reset();
  params_.clear();
  if (scriptableObject_ != nullptr) {
    // Detaching comes before the release, since dropping the last reference may free the object.
    CScriptablePluginObjectBase::FromNPObject(scriptableObject_)->Detach();
    NPN_ReleaseObject(scriptableObject_);
    scriptableObject_ = nullptr;
  }
}

void CPluginInstance::SetParams(int16_t argc, char** argn, char** argv) {
  params_.clear();
  for (int16_t i = 0; i < argc; ++i) {
    if (argn[i] == nullptr || argv[i] == nullptr) continue;
    params_.emplace(argn[i], argv[i]);
  }
}

const char* CPluginInstance::GetParam(const char* name) const {
  if (name == nullptr) return nullptr;
  const auto found = params_.find(name);
  return found == params_.end() ? nullptr : found->second.c_str();
}

void CPluginInstance::CreateScriptableObject() {
  if (PluginClass() == nullptr) return;
  scriptableObject_ = NPN_CreateObject(npp_, PluginClass());
}

NPObject* CPluginInstance::GetScriptableObject() {
  if (scriptableObject_ == nullptr) {
    CreateScriptableObject();
    if (scriptableObject_ == nullptr) return nullptr;
  }
  // Creation gave the instance its own reference; this one belongs to the caller, who must release
  // it.
  NPN_RetainObject(scriptableObject_);
  return scriptableObject_;
}

void CPluginInstance::SetEventSink(const EditCoreInitRecord& record) {
  coreInit_.handle = 0;
  coreInit_.captureMode = record.captureMode;
  // The handles in `record` are not taken over; Init fills in the owner just before the core needs
  // it.
  coreInit_.ownerHandle = 0;
  coreInit_.eventSinkSet = record.eventSinkSet;
  coreInit_.eventSink = record.eventSink;
  coreInit_.signalSet = record.signalSet;
}

bool CPluginInstance::Init() {
  coreInit_.ownerHandle = reinterpret_cast<uintptr_t>(this);
  editCore_->Init(coreInit_);
  initialized_ = true;
  return true;
}

}  // namespace vorn
