/*
 * Carries page events to the plug-in thread through one process-wide queue, guarded by a mutex
 * together with the table of sinks. Posting checks the token, queues the event and requests a
 * callback; the callback looks the token up again and fires the sink. A sink must be registered
 * before events can be posted for it.
 */
#include "capture/page_event_relay.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "npapi/browser_functions.h"
#include "scriptable/scriptable_object.h"

namespace vorn {
namespace {

struct RelayedSink {
  PageEventSink sink;
  NPP npp;
};

struct QueuedEvent {
  uint64_t token;
  int32_t type;
};

struct Relay {
  std::mutex mutex;
  // Incremented before use, so the first token is 1 and 0 stays free to mean "not registered".
  uint64_t lastToken = 0;
  std::unordered_map<uint64_t, RelayedSink> sinks;
  std::deque<QueuedEvent> queue;
};

Relay& TheRelay() {
  static Relay relay;
  return relay;
}

// Runs on the plug-in thread. Each call fires everything queued so far; the
// lock is not held while firing, because the page's script may come back
// into the plug-in (and even destroy the instance) from inside an event.
void FireQueuedEvents(void*) {
  Relay& relay = TheRelay();
  for (;;) {
    PageEventSink sink{};
    {
      std::lock_guard<std::mutex> lock(relay.mutex);
      // One callback may fire the events of several posts, so a later one can find nothing left.
      if (relay.queue.empty()) return;
      const QueuedEvent event = relay.queue.front();
      relay.queue.pop_front();
      const auto found = relay.sinks.find(event.token);
      if (found == relay.sinks.end()) continue;
      // Firing works on a copy, since the table entry may be erased once the lock is released.
      sink = found->second.sink;
      sink.eventType = event.type;
    }
    sink.fire(&sink);
  }
}

}  // namespace

uint64_t RegisterRelayedPageEvents(const PageEventSink& sink) {
  if (sink.owner == nullptr || sink.fire == nullptr) return 0;
  Relay& relay = TheRelay();
  std::lock_guard<std::mutex> lock(relay.mutex);
  const uint64_t token = ++relay.lastToken;
  relay.sinks.emplace(token, RelayedSink{sink, sink.owner->npp()});
  return token;
}

void UnregisterRelayedPageEvents(uint64_t token) {
  if (token == 0) return;
  Relay& relay = TheRelay();
  std::lock_guard<std::mutex> lock(relay.mutex);
  relay.sinks.erase(token);
  auto& queue = relay.queue;
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [token](const QueuedEvent& event) {
                               return event.token == token;
                             }),
              queue.end());
}

void PostRelayedPageEvent(uint64_t token, int32_t type) {
  Relay& relay = TheRelay();
  NPP npp = nullptr;
  {
    std::lock_guard<std::mutex> lock(relay.mutex);
    const auto found = relay.sinks.find(token);
    if (found == relay.sinks.end()) return;
    relay.queue.push_back(QueuedEvent{token, type});
    npp = found->second.npp;
  }
  // Called after unlocking, because FireQueuedEvents takes the same non-recursive mutex; `npp` was
  // therefore copied out under the lock.
  NPN_PluginThreadAsyncCall(npp, FireQueuedEvents, nullptr);
}

}  // namespace vorn
