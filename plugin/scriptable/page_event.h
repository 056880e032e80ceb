#ifndef VORN_PLUGIN_SCRIPTABLE_PAGE_EVENT_H
#define VORN_PLUGIN_SCRIPTABLE_PAGE_EVENT_H

#include <cstddef>
#include <cstdint>

#include "edit_core/page_event_sink.h"

namespace vorn {

// The page's event functions, for event types 1 to 6.
inline constexpr const char* kPageEventNames[] = {
    "PressTab", "PressEnter", "KeyPressSuccess",
    "KeyPressFailure", "FocusSet", "FocusKill",
};

// The URL buffer holds 259 characters and the NUL; longer URLs are cut.
inline constexpr size_t kPageEventUrlSize = 260;

// FirePageEvent opens "javascript:<event name>('<ObjectID>')" in the page's
// own frame ("_self") through NPN_GetURL. It returns 0, or kInvalidArgument
// for a null sink, an owner that is null or no longer attached to its
// instance, or an event type outside 1 to 6.
int32_t FirePageEvent(PageEventSink* sink);

}  // namespace vorn

#endif
