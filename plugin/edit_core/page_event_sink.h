#ifndef VORN_PLUGIN_EDIT_CORE_PAGE_EVENT_SINK_H
#define VORN_PLUGIN_EDIT_CORE_PAGE_EVENT_SINK_H

#include <cstdint>

namespace vorn {

class CScriptablePluginObject;

// The page events, numbered as the event sink carries them.
enum PageEventType : int32_t {
  kPressTab = 1,
  kPressEnter = 2,
  kKeyPressSuccess = 3,
  kKeyPressFailure = 4,
  kFocusSet = 5,
  kFocusKill = 6,
};

// The record through which the edit core calls back into the page: `fire`
// is called with the record itself after `eventType` has been set.
struct PageEventSink {
  CScriptablePluginObject* owner;
  int32_t (*fire)(PageEventSink* sink);
  int32_t eventType;
};

}  // namespace vorn

#endif
