#ifndef VORN_PLUGIN_CAPTURE_PAGE_EVENT_RELAY_H
#define VORN_PLUGIN_CAPTURE_PAGE_EVENT_RELAY_H

#include <cstdint>

#include "edit_core/page_event_sink.h"

namespace vorn {

// A page event may reach the browser (NPN_GetURL) only on its plug-in
// thread. Events raised on a capture thread are queued here instead, and
// the browser is asked through NPN_PluginThreadAsyncCall to call back on
// its thread, where the queued events are fired in the order raised.
//
// Queued events name their sink by a token rather than by address, so an
// event whose sink has gone by the time the browser calls back is dropped,
// and nothing needs the browser to make every call it was asked for.

// RegisterRelayedPageEvents keeps the owner and fire function of `sink` and
// returns the token under which events for it are posted, or 0 (nothing
// kept) for a sink without owner or fire function. Plug-in thread only.
uint64_t RegisterRelayedPageEvents(const PageEventSink& sink);

// UnregisterRelayedPageEvents forgets the sink of `token` and the events
// still queued for it. Plug-in thread only.
void UnregisterRelayedPageEvents(uint64_t token);

// PostRelayedPageEvent queues event `type` for the sink of `token` and asks
// the browser to fire it on its plug-in thread; an unknown token posts
// nothing. Any thread; the sink's instance must live until it returns.
void PostRelayedPageEvent(uint64_t token, int32_t type);

}  // namespace vorn

#endif
