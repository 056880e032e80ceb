#ifndef VORN_TOOLS_HOST_BROWSER_H
#define VORN_TOOLS_HOST_BROWSER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "npapi/np_function_tables.h"

namespace vorn::host {

// A URL that the plug-in asked the browser to open.
struct UrlRequest {
  NPP instance;
  std::string url;
  std::string target;
};

// A call that the plug-in asked to have made on the browser's thread.
struct AsyncCall {
  NPP instance;
  void (*func)(void*);
  void* userData;
};

// The browser side of the NPAPI as a plug-in sees it: a full function
// table whose identifier, memory, object, GetURL and PluginThreadAsyncCall
// functions work, and whose every other slot records an unexpected call.
// Each call through the table is counted per slot. The host uses the same
// services directly (Identifier, ReleaseObject, ReleaseVariantValue)
// without being counted.
//
// The thread that constructs the Browser is the browser's thread. Only
// PluginThreadAsyncCall may be called from another thread: it queues the
// call, and RunAsyncCalls or WaitForAsyncCalls runs the queue on the
// browser's thread. A call of any other function from another thread is
// counted as off-thread and otherwise refused.
//
// Browser functions carry no context, so one Browser serves the whole
// process: constructing a second one while the first lives throws
// std::logic_error.
class Browser {
 public:
  // The browser's NPAPI version: major 0, minor 27.
  static constexpr uint16_t kVersion = 27;

  Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  ~Browser();

  // A copy of the full-size table, ready for NP_Initialize.
  NPNetscapeFuncs functions() const { return functions_; }

  // While set, NPN_CreateObject gives null, as a browser out of memory
  // does.
  void RefuseObjectCreation(bool refuse) { refuseObjects_ = refuse; }

  NPIdentifier Identifier(const char* name);
  // What the page does with an object or a result it no longer needs.
  void ReleaseObject(NPObject* object);
  void ReleaseVariantValue(NPVariant* variant);

  // Blocks from the browser's allocator not yet freed.
  size_t live_allocations() const { return allocations_.size(); }
  // Objects created through the browser and not yet deallocated.
  size_t live_objects() const { return objects_.size(); }
  const std::vector<UrlRequest>& url_requests() const { return urls_; }
  // Calls of browser functions made off the browser's thread.
  int off_thread_calls() const { return offThreadCalls_.load(); }

  // RunAsyncCalls runs, in order, the calls queued so far and returns how
  // many ran. Browser's thread only.
  size_t RunAsyncCalls();
  // WaitForAsyncCalls waits until a call is queued or `timeout` has passed,
  // then runs what is queued; it returns how many ran.
  size_t WaitForAsyncCalls(std::chrono::milliseconds timeout);
  // DropAsyncCalls forgets the calls queued for `instance`, as a browser
  // does when the instance is destroyed.
  void DropAsyncCalls(NPP instance);
  // Calls through the table, by slot name.
  const std::map<std::string, int>& slot_calls() const { return calls_; }
  // Calls of slots that have no working function, in call order.
  const std::vector<std::string>& unexpected_calls() const {
    return unexpected_;
  }
  // Misuse of the working functions: freeing memory or releasing objects
  // that the browser does not know.
  const std::vector<std::string>& misuse() const { return misuse_; }

  // For the table's functions: the Browser of the process.
  static Browser& Current();
  // Admit counts a call of `slot` and returns true on the browser's thread;
  // elsewhere it counts the call as off-thread and returns false.
  bool Admit(const char* slot);
  void CountCall(const char* slot) { ++calls_[slot]; }
  void RecordUnexpected(const char* slot);
  void* Allocate(uint32_t size);
  void Free(void* block);
  NPObject* CreateObject(NPP npp, NPClass* aClass);
  NPObject* RetainObject(NPObject* object);
  NPError GetURL(NPP instance, const char* url, const char* target);
  void QueueAsyncCall(const AsyncCall& call);

 private:
  NPNetscapeFuncs functions_{};
  // Node-based, so each name keeps its address: the address is the
  // identifier.
  std::set<std::string> identifiers_;
  std::unordered_map<void*, uint32_t> allocations_;
  std::set<NPObject*> objects_;
  std::vector<UrlRequest> urls_;
  std::map<std::string, int> calls_;
  std::vector<std::string> unexpected_;
  std::vector<std::string> misuse_;
  bool refuseObjects_ = false;
  std::thread::id thread_ = std::this_thread::get_id();
  std::atomic<int> offThreadCalls_{0};
  std::mutex asyncMutex_;
  std::condition_variable asyncQueued_;
  std::deque<AsyncCall> asyncCalls_;
};

}  // namespace vorn::host

#endif
