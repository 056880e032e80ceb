#ifndef VORN_PLUGIN_INSTANCE_PLUGIN_INSTANCE_H
#define VORN_PLUGIN_INSTANCE_PLUGIN_INSTANCE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "edit_core/edit_core_init_record.h"
#include "edit_core/password_edit_core.h"
#include "npapi/np_runtime.h"

namespace vorn {

// One embedding element: its parameters, its edit core and the instance's
// reference to its scriptable object. The browser's handle keeps it in
// `pdata`.
class CPluginInstance {
 public:
  explicit CPluginInstance(NPP npp);
  CPluginInstance(const CPluginInstance&) = delete;
  CPluginInstance& operator=(const CPluginInstance&) = delete;
  // Destroys the edit core, then detaches the scriptable object and drops
  // the instance's reference to it: a page that still holds the object
  // gets failing calls instead of reaching this instance.
  ~CPluginInstance();

  // SetParams replaces the parameters with the `argc` name/value pairs. The
  // first value of a repeated name wins; a pair with a null name or value
  // is skipped.
  void SetParams(int16_t argc, char** argn, char** argv);
  // GetParam returns the value stored for `name` (exact, case-sensitive),
  // valid while the parameters are, or null when there is none.
  const char* GetParam(const char* name) const;

  // CreateScriptableObject creates the scriptable object through the
  // browser; a null result is kept too.
  void CreateScriptableObject();
  // GetScriptableObject returns the scriptable object with one more
  // reference for the caller, creating it first when there is none yet, or
  // null when it cannot be had.
  NPObject* GetScriptableObject();

  // SetEventSink takes the capture mode, the sink flag, the event sink and
  // the signal set from `record`.
  void SetEventSink(const EditCoreInitRecord& record);
  // Init initialises the edit core with the instance's record; the core's
  // result does not matter to the instance, which counts as initialised.
  bool Init();
  void Shut() { initialized_ = false; }
  bool IsInitialized() const { return initialized_; }
  // HandleEvent returns 0: an instance handles no window event.
  int16_t HandleEvent(void*) { return 0; }

  NPP npp() const { return npp_; }
  CPasswordEditCore& editCore() { return *editCore_; }

 private:
  NPP npp_;
  NPObject* scriptableObject_ = nullptr;
  bool initialized_ = false;
  std::map<std::string, std::string> params_;
  std::unique_ptr<CPasswordEditCore> editCore_;
  EditCoreInitRecord coreInit_;
};

}  // namespace vorn

#endif
