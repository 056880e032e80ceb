/*
 * Plays the browser's half of the NPAPI for one plug-in at a time. The constructor fills the
 * function table; the plug-in calls a table function, which finds the Browser through Current(),
 * passes Admit and then does its work in a member function. PluginThreadAsyncCall differs: it only
 * queues, under a mutex, and the browser's thread runs the queue later. Blocks and objects handed
 * out are remembered until they come back, so that leaks and wrong releases show up in the
 * counters and lists.
 */
#include "browser.h"

#include <cstdlib>
#include <stdexcept>

namespace vorn::host {
namespace {

Browser* g_current = nullptr;

// Every slot of the browser table, in table order.
#define VORN_BROWSER_SLOTS(X)                                               \
  X(geturl) X(posturl) X(requestread) X(newstream) X(write) X(destroystream) \
  X(status) X(uagent) X(memalloc) X(memfree) X(memflush) X(reloadplugins)    \
  X(getJavaEnv) X(getJavaPeer) X(geturlnotify) X(posturlnotify) X(getvalue)  \
  X(setvalue) X(invalidaterect) X(invalidateregion) X(forceredraw)           \
  X(getstringidentifier) X(getstringidentifiers) X(getintidentifier)         \
  X(identifierisstring) X(utf8fromidentifier) X(intfromidentifier)           \
  X(createobject) X(retainobject) X(releaseobject) X(invoke)                 \
  X(invokeDefault) X(evaluate) X(getproperty) X(setproperty)                 \
  X(removeproperty) X(hasproperty) X(hasmethod) X(releasevariantvalue)       \
  X(setexception) X(pushpopupsenabledstate) X(poppopupsenabledstate)         \
  X(enumerate) X(pluginthreadasynccall) X(construct) X(getvalueforurl)       \
  X(setvalueforurl) X(getauthenticationinfo)

// Expanded from the same list as kSlotNames, so k_memfree is the index of "memfree" whatever the
// order of the list.
enum Slot : size_t {
#define VORN_SLOT_ENUM(name) k_##name,
  VORN_BROWSER_SLOTS(VORN_SLOT_ENUM)
#undef VORN_SLOT_ENUM
  kSlotCount
};

constexpr const char* kSlotNames[] = {
#define VORN_SLOT_NAME(name) #name,
    VORN_BROWSER_SLOTS(VORN_SLOT_NAME)
#undef VORN_SLOT_NAME
};

// The 8 is the two 16-bit fields size and version, padded to pointer alignment; each slot adds an
// 8-byte pointer. The 48 slots listed make 8 + 8 * 48 = 392 bytes, and a slot missing from the
// list stops the build.
static_assert(sizeof(NPNetscapeFuncs) == 8 + 8 * kSlotCount,
              "every slot of the table is listed");

// The function of a slot without a working one: it records the call and
// answers 0, false or null.
template <size_t kSlot, typename Function>
struct Unexpected;

// Takes a slot's pointer type apart into result and parameters, so that Call has exactly the
// signature the slot needs. The slot number as a template argument lets the function know its own
// name without any context.
template <size_t kSlot, typename Result, typename... Args>
struct Unexpected<kSlot, Result (*)(Args...)> {
  static Result Call(Args...) {
    if (Browser::Current().Admit(kSlotNames[kSlot])) {
      Browser::Current().RecordUnexpected(kSlotNames[kSlot]);
    }
    // Value-initialisation gives 0, false or null, and is also valid when Result is void.
    return Result();
  }
};

NPIdentifier TableGetStringIdentifier(const NPUTF8* name) {
  if (!Browser::Current().Admit(kSlotNames[k_getstringidentifier])) {
    return nullptr;
  }
  return Browser::Current().Identifier(name);
}

void* TableMemAlloc(uint32_t size) {
  if (!Browser::Current().Admit(kSlotNames[k_memalloc])) return nullptr;
  return Browser::Current().Allocate(size);
}

void TableMemFree(void* block) {
  if (!Browser::Current().Admit(kSlotNames[k_memfree])) return;
  Browser::Current().Free(block);
}

NPObject* TableCreateObject(NPP npp, NPClass* aClass) {
  if (!Browser::Current().Admit(kSlotNames[k_createobject])) return nullptr;
  return Browser::Current().CreateObject(npp, aClass);
}

NPObject* TableRetainObject(NPObject* object) {
  if (!Browser::Current().Admit(kSlotNames[k_retainobject])) return nullptr;
  return Browser::Current().RetainObject(object);
}

void TableReleaseObject(NPObject* object) {
  if (!Browser::Current().Admit(kSlotNames[k_releaseobject])) return;
  Browser::Current().ReleaseObject(object);
}

NPError TableGetURL(NPP instance, const char* url, const char* target) {
  if (!Browser::Current().Admit(kSlotNames[k_geturl])) {
    return NPERR_GENERIC_ERROR;
  }
  return Browser::Current().GetURL(instance, url, target);
}

// Any thread: the call is counted when it runs or is dropped.
void TablePluginThreadAsyncCall(NPP instance, void (*func)(void*),
                                void* userData) {
  Browser::Current().QueueAsyncCall(AsyncCall{instance, func, userData});
}

}  // namespace

Browser::Browser() {
  // Checked before g_current is set. A constructor that throws runs no destructor, so the first
  // Browser stays the current one.
  if (g_current != nullptr) {
    throw std::logic_error("only one Browser may exist at a time");
  }
  g_current = this;
  functions_.size = sizeof(NPNetscapeFuncs);
  functions_.version = kVersion;
#define VORN_SLOT_UNEXPECTED(name) \
  functions_.name = &Unexpected<k_##name, decltype(functions_.name)>::Call;
  // Every slot gets its recorder first. The assignments that follow replace those with working
  // functions and must therefore come after this line.
  VORN_BROWSER_SLOTS(VORN_SLOT_UNEXPECTED)
#undef VORN_SLOT_UNEXPECTED
  functions_.getstringidentifier = TableGetStringIdentifier;
  functions_.memalloc = TableMemAlloc;
  functions_.memfree = TableMemFree;
  functions_.createobject = TableCreateObject;
  functions_.retainobject = TableRetainObject;
  functions_.releaseobject = TableReleaseObject;
  functions_.geturl = TableGetURL;
  functions_.pluginthreadasynccall = TablePluginThreadAsyncCall;
}

Browser::~Browser() {
  for (const auto& [block, size] : allocations_) std::free(block);
  g_current = nullptr;
}

Browser& Browser::Current() {
  if (g_current == nullptr) throw std::logic_error("no Browser exists");
  return *g_current;
}

// The table's gatekeeper. calls_ and the other records have no lock, so only the browser's thread
// may go on to touch them; the off-thread counter is atomic because any thread can reach it.
bool Browser::Admit(const char* slot) {
  if (std::this_thread::get_id() != thread_) {
    ++offThreadCalls_;
    return false;
  }
  CountCall(slot);
  return true;
}

void Browser::RecordUnexpected(const char* slot) {
  unexpected_.emplace_back(slot);
}

// Inserting a name that is already there returns the existing element, so equal names give the
// same pointer and identifiers can be compared by address.
NPIdentifier Browser::Identifier(const char* name) {
  if (name == nullptr) return nullptr;
  const std::string& interned = *identifiers_.insert(name).first;
  return const_cast<std::string*>(&interned);
}

void* Browser::Allocate(uint32_t size) {
  // A request for 0 bytes takes 1, so that null from here means failure only. The block is still
  // recorded with size 0.
  void* block = std::malloc(size != 0 ? size : 1);
  if (block != nullptr) allocations_.emplace(block, size);
  return block;
}

void Browser::Free(void* block) {
  if (block == nullptr) return;
  // Erasing nothing means the block was not handed out here or has been freed already. It is noted
  // as misuse and kept away from std::free.
  if (allocations_.erase(block) == 0) {
    misuse_.emplace_back("memfree of memory the browser did not allocate");
    return;
  }
  std::free(block);
}

NPObject* Browser::CreateObject(NPP npp, NPClass* aClass) {
  if (aClass == nullptr || refuseObjects_) return nullptr;
  // The class may supply its own, larger object; without an allocate function a bare NPObject
  // comes from malloc. ReleaseObject mirrors this with deallocate or std::free.
  NPObject* object =
      aClass->allocate != nullptr
          ? aClass->allocate(npp, aClass)
          : static_cast<NPObject*>(std::malloc(sizeof(NPObject)));
  if (object == nullptr) return nullptr;
  // Set here for both kinds of allocation, so the new object starts with one reference, owned by
  // the caller.
  object->_class = aClass;
  object->referenceCount = 1;
  objects_.insert(object);
  return object;
}

NPObject* Browser::RetainObject(NPObject* object) {
  if (object == nullptr) return nullptr;
  // An unknown pointer may be freed memory, so its count is neither read nor changed.
  if (objects_.count(object) == 0) {
    misuse_.emplace_back("retainobject of an object the browser does not know");
    return object;
  }
  ++object->referenceCount;
  return object;
}

void Browser::ReleaseObject(NPObject* object) {
  if (object == nullptr) return;
  if (objects_.count(object) == 0) {
    misuse_.emplace_back(
        "releaseobject of an object the browser does not know");
    return;
  }
  // With a count of 2, the first release leaves 1 and returns here; the second reaches 0 and goes
  // on to destroy the object.
  if (--object->referenceCount != 0) return;
  // Forgotten before deallocate runs, because that is plug-in code and may call back into the
  // browser. A release of the same object from there is recorded as misuse and does not destroy it
  // twice.
  objects_.erase(object);
  if (object->_class->deallocate != nullptr) {
    object->_class->deallocate(object);
  } else {
    std::free(object);
  }
}

void Browser::ReleaseVariantValue(NPVariant* variant) {
  if (variant->type == NPVariantType_String) {
    // The characters must come from the browser's allocator; any others end up as misuse in Free.
    Free(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
  } else if (variant->type == NPVariantType_Object) {
    ReleaseObject(variant->value.objectValue);
  }
  // Left as Void, the variant owns nothing, and releasing it again does nothing.
  variant->type = NPVariantType_Void;
  variant->value.objectValue = nullptr;
}

void Browser::QueueAsyncCall(const AsyncCall& call) {
  {
    std::lock_guard<std::mutex> lock(asyncMutex_);
    asyncCalls_.push_back(call);
  }
  // Notified after the lock is gone, so that the woken thread can take the mutex at once.
  asyncQueued_.notify_all();
}

size_t Browser::RunAsyncCalls() {
  std::deque<AsyncCall> calls;
  {
    std::lock_guard<std::mutex> lock(asyncMutex_);
    // The queue is taken over under the lock but run without it. A call can then queue another
    // without deadlock; the new one waits for the next run.
    calls.swap(asyncCalls_);
  }
  for (const AsyncCall& call : calls) {
    if (Admit(kSlotNames[k_pluginthreadasynccall])) call.func(call.userData);
  }
  return calls.size();
}

size_t Browser::WaitForAsyncCalls(std::chrono::milliseconds timeout) {
  {
    std::unique_lock<std::mutex> lock(asyncMutex_);
    // The predicate covers calls queued before the wait began as well as wake-ups without cause.
    // The lock ends with this block because RunAsyncCalls takes the same mutex, which is not
    // recursive.
    asyncQueued_.wait_for(lock, timeout, [this] { return !asyncCalls_.empty(); });
  }
  return RunAsyncCalls();
}

void Browser::DropAsyncCalls(NPP instance) {
  std::lock_guard<std::mutex> lock(asyncMutex_);
  for (auto call = asyncCalls_.begin(); call != asyncCalls_.end();) {
    if (call->instance == instance) {
      // Counts in calls_, which the mutex does not guard, so dropping belongs on the browser's
      // thread.
      CountCall(kSlotNames[k_pluginthreadasynccall]);
      call = asyncCalls_.erase(call);
    } else {
      ++call;
    }
  }
}

// Nothing is fetched: the request is only remembered, in call order, for the host to read. Null
// becomes an empty string, since a std::string cannot be made from null.
NPError Browser::GetURL(NPP instance, const char* url, const char* target) {
  urls_.push_back(
      UrlRequest{instance, url != nullptr ? url : "", target != nullptr ? target : ""});
  return NPERR_NO_ERROR;
}

}  // namespace vorn::host
