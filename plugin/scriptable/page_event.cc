/*
 * Turns the event type left in a sink into a call of one of the page's functions, with the sink's
 * owner supplying the browser instance and the ObjectID.
 */
#include "scriptable/page_event.h"

#include <cstdio>
#include <iterator>

#include "npapi/browser_functions.h"
#include "result_codes.h"
#include "scriptable/scriptable_object.h"

namespace vorn {

int32_t FirePageEvent(PageEventSink* sink) {
  constexpr int32_t kEventTypeCount = std::size(kPageEventNames);
  if (sink == nullptr || sink->owner == nullptr ||
      !sink->owner->IsAttached() || sink->eventType < 1 ||
      sink->eventType > kEventTypeCount) {
    return result::kInvalidArgument;
  }
  const CScriptablePluginObject& owner = *sink->owner;
  char url[kPageEventUrlSize] = {};
  // Types count from 1 and the array from 0: type 2 with ObjectID "pwd" gives
  // javascript:PressEnter('pwd').
  std::snprintf(url, sizeof(url), "javascript:%s('%s')",
                kPageEventNames[sink->eventType - 1],
                owner.parameters().objectId.c_str());
  NPN_GetURL(owner.npp(), url, "_self");
  return result::kOk;
}

}  // namespace vorn
