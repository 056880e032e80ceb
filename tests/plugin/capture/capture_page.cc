/*
 * Puts an element into a page of the linked-in plug-in and sets its edit core up again for the
 * wanted capture mode. Text goes in through script calls; page events come out as javascript: URLs
 * requested from the browser, with seenEvents_ marking how many have been reported. The typed text
 * is recovered from GetValue by RSA decryption and an XOR with the server random.
 */
#include "capture_page.h"

#include <openssl/rsa.h>

#include <chrono>

#include <mutex>
#include <stdexcept>

#include "instance/plugin_instance.h"
#include "module/control_signals.h"
#include "peer.h"
#include "scriptable/page_event.h"
#include "scriptable/scriptable_object.h"

namespace vorn::test {
namespace {

const Bytes kServerRandom = {0x5A, 0x13, 0xC7, 0x01, 0xFE, 0x42, 0x99, 0x0D};

// Cuts the function name out of the URL: in "javascript:PressTab('pwd1')" the prefix has 11
// characters and the quote follows at 19, which leaves 8 for PressTab. Other URLs come back with a
// question mark, so they show up in a comparison.
std::string EventName(const std::string& url) {
  const std::string prefix = "javascript:";
  const size_t open = url.find("('");
  if (url.compare(0, prefix.size(), prefix) != 0 || open == std::string::npos) {
    return "?" + url;
  }
  return url.substr(prefix.size(), open - prefix.size());
}

}  // namespace

CapturePage::CapturePage(InProcessPlugin& plugin, uint64_t captureMode,
                         host::ElementParams extra)
    : plugin_(plugin) {
  extra.emplace_back("ObjectID", "pwd1");
  extra.emplace_back("ServerRandom", ToBase64(kServerRandom));
  extra.emplace_back("MaxLength", "64");
  page_ = plugin_.NewPage(std::move(extra));

  // The core again, as the instance set it up but in the mode asked for,
  // and with the page's own event sink.
  auto* owner = static_cast<CScriptablePluginObject*>(
      CScriptablePluginObjectBase::FromNPObject(page_->Object()));
  if (owner == nullptr) throw std::runtime_error("the page has no object");
  PageEventSink sink{owner, FirePageEvent, 0};
  BlockControlSignals(&controlSignals_);
  EditCoreInitRecord record;
  record.captureMode = captureMode;
  record.ownerHandle = reinterpret_cast<uintptr_t>(page_->npp()->pdata);
  record.eventSinkSet = 1;
  record.eventSink = &sink;
  record.signalSet = &controlSignals_;
  if (core().Init(record) != 0) throw std::runtime_error("core Init failed");
}

CPasswordEditCore& CapturePage::core() {
  return static_cast<CPluginInstance*>(page_->npp()->pdata)->editCore();
}

void CapturePage::Type(const std::string& text) {
  for (const char c : text) {
    page_->Invoke("SetInputChar", {host::ScriptArg::String(std::string(1, c))});
  }
}

std::string CapturePage::NextEvents(size_t count) {
  const auto& requests = browser().url_requests();
  // A fixed end time, so that calls which bring no event cannot prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (requests.size() < seenEvents_ + count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      throw std::runtime_error("timed out waiting for page events; had: " +
                               Events());
    }
    browser().WaitForAsyncCalls(left);
  }
  return Events();
}

std::string CapturePage::Events() {
  // Queued calls run first, because an event raised on another thread becomes a URL request only
  // then. Moving seenEvents_ on means each event is reported once.
  browser().RunAsyncCalls();
  const auto& requests = browser().url_requests();
  std::string names;
  for (; seenEvents_ < requests.size(); ++seenEvents_) {
    if (!names.empty()) names += ',';
    names += EventName(requests[seenEvents_].url);
  }
  return names;
}

bool CapturePage::CanReadText() { return BuiltWithTestKeys(); }

std::string CapturePage::Text() {
  if (Length() == 0) return "";  // "GetValue" has nothing to envelope
  const host::ScriptResult result = page_->Invoke("GetValue");
  if (!result.ok()) throw std::runtime_error("GetValue failed");
  const UniquePkey key = LoadFixturePrivateKey("rsa1024");
  const Bytes block =
      RsaDecrypt(key.get(), FromHex(result.text()), RSA_PKCS1_PADDING);
  if (block.size() < 2) throw std::runtime_error("GetValue did not decrypt");
  std::string text;
  // The text starts at the third byte, XORed with the server random, which repeats every 8 bytes.
  // An "a" (0x61) in first place is stored as 0x3B, and 0x3B ^ 0x5A gives 0x61 back.
  for (size_t i = 2; i < block.size(); ++i) {
    text += static_cast<char>(block[i] ^ kServerRandom[(i - 2) % kServerRandom.size()]);
  }
  return text;
}

int32_t CapturePage::Length() {
  return page_->Invoke("GetPasswordLength").value().value.intValue;
}

bool CapturePage::Active() {
  // Holding a share of the gate, declared before the lock, keeps it alive until the lock is
  // released.
  const std::shared_ptr<CoreGate> gate = core().gate();
  std::lock_guard<CoreGate> entry(*gate);
  return core().active();
}

}  // namespace vorn::test
