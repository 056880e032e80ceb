/*
 * Runs typed characters through a length limit and a pattern before they reach the protected
 * buffer, and reports changes to the page. Input from the page and from capture meets in
 * OnInputChar, which leads to TypeChar or RemoveLastChar and then to FireEvent. Reads go straight
 * to the buffer, which exists only after Init, so each checks for it first. Apart from the
 * destructor's Close, nothing here takes the gate: callers must already hold it.
 */
#include "edit_core/password_edit_core.h"

#include <openssl/crypto.h>

#include <clocale>
#include <cstring>
#include <new>

#include "capture/keyboard_capture.h"
#include "capture/page_event_relay.h"
#include "copy_to_new_buffer.h"
#include "machine_info/machine_info.h"
#include "regex/extended_regex.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr unsigned char kBackspace = 0x08;
constexpr char kNetInfoSelector[] = "NetInfo";

// Keeps a copy of `text` in `slot`; an empty text leaves no pattern.
int32_t ReplacePattern(const char* text, std::unique_ptr<char[]>& slot) {
  if (text == nullptr) return result::kInvalidArgument;
  // The old pattern goes before the copy is made, so `text` must not point into `slot`, and a
  // failed copy leaves no pattern at all.
  slot.reset();
  if (*text == '\0') return result::kOk;
  return CopyToNewBuffer(text, static_cast<uint32_t>(std::strlen(text)), slot);
}

int32_t ValidateIfSet(const std::unique_ptr<char[]>& pattern) {
  return pattern ? ValidateRegExp(pattern.get()) : result::kOk;
}

}  // namespace

CPasswordEditCore::CPasswordEditCore()
    : gate_(std::make_shared<CoreGate>(this)),
      pluginThread_(std::this_thread::get_id()) {
  std::setlocale(LC_COLLATE, "C");
}

CPasswordEditCore::~CPasswordEditCore() {
  // The order matters. Closing first waits for an entry in progress and makes later ones find a
  // null core; the lock is free again afterwards, so a capture thread waiting on it can go on and
  // end while StopKeyboardCapture waits for it.
  gate_->Close();
  StopKeyboardCapture();
  UnregisterRelayedPageEvents(relayToken_);
}

int32_t CPasswordEditCore::Init(const EditCoreInitRecord& record) {
  if (record.eventSink != nullptr) {
    eventSink_.owner = record.eventSink->owner;
    eventSink_.fire = record.eventSink->fire;
    // The old token must be given up before it is overwritten, or its registration could no longer
    // be removed. A record without a sink keeps the earlier sink and token.
    UnregisterRelayedPageEvents(relayToken_);
    relayToken_ = RegisterRelayedPageEvents(eventSink_);
  }
  signalSet_ = record.signalSet;
  handle_ = record.handle;
  ownerHandle_ = record.ownerHandle;
  captureMode_ = record.captureMode;
  if (const int32_t code = CreateProtectedBuffer(); code != result::kOk) {
    return code;
  }
  // The buffer already exists here, so a pattern that fails to compile makes Init return an error
  // but leaves the core able to take input. A pattern set after Init is not checked by its setter.
  if (const int32_t code = ValidateIfSet(restrictRegExp_); code != 0) {
    return code;
  }
  return ValidateIfSet(intensityRegExp_);
}

int32_t CPasswordEditCore::SetRestrictRegExp(const char* text) {
  return ReplacePattern(text, restrictRegExp_);
}

int32_t CPasswordEditCore::SetIntensityRegExp(const char* text) {
  return ReplacePattern(text, intensityRegExp_);
}

int32_t CPasswordEditCore::SetInputChar(const char* text) {
  return OnInputChar(0, text);
}

int32_t CPasswordEditCore::OnInputChar(int64_t, const char* text) {
  if (text == nullptr) return result::kOk;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first == kBackspace) {
    RemoveLastChar();
  } else if (first != 0) {
    TypeChar(text);
  }
  return result::kOk;
}

void CPasswordEditCore::TypeChar(const char* c) {
  // A refused character raises no event, and its error code ends here.
  if (AddChars(c, 1) >= 0) FireEvent(kKeyPressSuccess);
}

void CPasswordEditCore::RemoveLastChar() {
  // The count is read before the removal: with one character typed it is 1 here but 0 afterwards,
  // which would look like a backspace in an empty field and suppress the event.
  const int32_t countBefore = CharacterCount();
  if (buffer_ && buffer_->RemoveLast() >= 0 && countBefore > 0) {
    FireEvent(kKeyPressSuccess);
  }
}

int32_t CPasswordEditCore::AddChars(const char* chars, int32_t n) {
  const int64_t limit = static_cast<uint32_t>(maxLength_);
  // The sum is formed in 64 bits so that it cannot overflow. With a maximum of 8 and 8 characters
  // typed, 9 > 8 refuses the next one; a maximum of -1 becomes 4294967295. This test precedes the
  // pattern, so a full field reports its length even for a forbidden character.
  if (static_cast<int64_t>(CharacterCount()) + n > limit) {
    return result::kMaxLengthReached;
  }
  // This call accepts only an `n` of 1, so longer runs never reach the append.
  if (const int32_t code = CheckCharAllowed(chars, n); code < 0) return code;
  if (!buffer_) return result::kNotReady;
  const int32_t code = buffer_->Append(chars, n);
  return code < 0 ? code : result::kOk;
}

int32_t CPasswordEditCore::CheckCharAllowed(const char* chars,
                                            int32_t n) const {
  if (chars == nullptr || n != 1) return result::kInvalidArgument;
  if (!restrictRegExp_) return result::kOk;
  char single[2] = {chars[0], '\0'};
  int32_t matched = 0;
  const int32_t code = RegexMatch(restrictRegExp_.get(), single, &matched);
  // The copy holds a password character, so it is wiped before the result is looked at, which
  // covers the error return too.
  OPENSSL_cleanse(single, sizeof(single));
  if (code != result::kOk) return code;
  return matched != 0 ? result::kOk : result::kCharacterRefused;
}

int32_t CPasswordEditCore::GetPasswordLength() const {
  return CharacterCount();
}

bool CPasswordEditCore::CheckLength(int32_t min, int32_t max) const {
  const int32_t count = CharacterCount();
  return min <= count && count <= max;
}

void CPasswordEditCore::FireEvent(int32_t type) {
  if (eventSink_.owner == nullptr || eventSink_.fire == nullptr) return;
  // Off the plug-in thread the sink must not be called directly; the event is posted under the
  // token instead, and `eventSink_.eventType` is written on the plug-in thread alone.
  if (std::this_thread::get_id() != pluginThread_) {
    PostRelayedPageEvent(relayToken_, type);
    return;
  }
  eventSink_.eventType = type;
  // The call may run page script that re-enters the core, so TypeChar and RemoveLastChar fire as
  // their last step and rely on no state afterwards.
  eventSink_.fire(&eventSink_);
}

int32_t CPasswordEditCore::CreateProtectedBuffer() {
  // An earlier buffer and its text are dropped even when the allocation fails.
  buffer_.reset(new (std::nothrow) CProtectedPasswordBuffer());
  return buffer_ ? result::kOk : result::kOutOfMemory;
}

int32_t CPasswordEditCore::Clear() {
  if (!buffer_) return result::kNotReady;
  const int32_t code = buffer_->Clear();
  return code > 0 ? result::kOk : code;
}

int32_t CPasswordEditCore::GetValue(
    const char* serverRandom, int32_t serverRandomLength,
    int32_t serverRandomIsRaw, int32_t outputValueType, int32_t cipherType,
    const uint8_t* pinKey, int32_t pinKeyLength, WipingBuffer* out,
    ValueTransform first, void* firstContext, ValueTransform second,
    void* secondContext, int32_t forceKeyStep) {
  if (!buffer_) return result::kNotReady;
  return buffer_->GetValue(serverRandom, serverRandomLength, serverRandomIsRaw,
                           outputValueType, cipherType, pinKey, pinKeyLength,
                           out, first, firstContext, second, secondContext,
                           forceKeyStep);
}

int32_t CPasswordEditCore::GetClientRandom(const uint8_t* key,
                                           int32_t keyLength,
                                           int32_t cipherType,
                                           WipingBuffer* out) {
  if (!buffer_) return result::kNotReady;
  return buffer_->GetEncryptedClientRandom(key, keyLength, cipherType, out);
}

int32_t CPasswordEditCore::MatchIntensity(const char* pattern,
                                          int32_t* matched) {
  // The pattern is the caller's; `intensityRegExp_` plays no part in the match.
  if (!buffer_) return result::kNotReady;
  return buffer_->MatchRegExp(pattern, matched);
}

int32_t CPasswordEditCore::GetPasswordHash(WipingBuffer* out,
                                           int32_t digestNid) {
  if (!buffer_) return result::kNotReady;
  return buffer_->GetHash(out, digestNid);
}

int32_t CPasswordEditCore::GetPasswordStrength(int32_t* strength) {
  if (!buffer_) return result::kNotReady;
  return buffer_->GetStrength(strength);
}

int32_t CPasswordEditCore::IsWeakPassword(int32_t* weak) {
  if (!buffer_) return result::kNotReady;
  return buffer_->IsWeak(weak);
}

int32_t CPasswordEditCore::VerifySignatureHex(const char* message, const char* signature,
                                              const char* firstKey, const char* secondKey,
                                              int32_t type) {
  // The check itself is static and uses no typed text; the buffer is required only so that calls
  // before Init answer kNotReady.
  if (!buffer_) return result::kNotReady;
  return CProtectedPasswordBuffer::VerifySignatureHex(message, signature, firstKey, secondKey, type);
}

int32_t CPasswordEditCore::VerifySignatureBase64(const char* message, const char* signature,
                                                 const char* firstKey, const char* secondKey,
                                                 int32_t type) {
  if (!buffer_) return result::kNotReady;
  return CProtectedPasswordBuffer::VerifySignatureBase64(message, signature, firstKey, secondKey,
                                                         type);
}

int32_t CPasswordEditCore::GetInfo(const char* selector, const char* text, std::string* out,
                                   uint64_t flag) {
  const bool asked = selector != nullptr && *selector != '\0' && text != nullptr &&
                     *text != '\0' && out != nullptr && flag != 0;
  // Only the first 7 characters are compared, so a longer selector with this prefix also matches.
  if (asked && std::strncmp(selector, kNetInfoSelector, sizeof(kNetInfoSelector) - 1) == 0) {
    GetNetInfo(out, 0);
  }
  return result::kOk;
}

void CPasswordEditCore::FireSecondEvent(int32_t type) {
  secondEventSink_.eventType = type;
  if (secondEventSink_.fire != nullptr) secondEventSink_.fire(&secondEventSink_);
}

int32_t CPasswordEditCore::CharacterCount() const {
  return buffer_ ? buffer_->characterCount() : 0;
}

}  // namespace vorn
