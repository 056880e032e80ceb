#ifndef VORN_PLUGIN_EDIT_CORE_PASSWORD_EDIT_CORE_H
#define VORN_PLUGIN_EDIT_CORE_PASSWORD_EDIT_CORE_H

#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "buffer/protected_password_buffer.h"
#include "edit_core/core_gate.h"
#include "edit_core/edit_core_init_record.h"
#include "edit_core/page_event_sink.h"
#include "envelope/envelope.h"
#include "memory/wiping_buffer.h"

namespace vorn {

class CKeyboardCapture;

// The flags of CPasswordEditCore::OnCaptureStop.
inline constexpr uint32_t kCaptureClearText = 0x01;
inline constexpr uint32_t kCaptureStayActive = 0x10;
inline constexpr uint32_t kCaptureClearAtEnd = 0x100;

// The per-instance front end of the password: applies the input policy (a
// maximum length and a per-character pattern) to each character, turns a
// backspace into the removal of the last one, fires "KeyPressSuccess"
// through the page's event sink and passes every read on to the protected
// buffer. Results are 0 or a negative result code.
//
// Before Init creates the protected buffer, the read operations and the
// append and removal steps answer kNotReady, and counts are 0.
//
// A keystroke-capture thread may feed the core while the browser's thread
// uses it: each entry from either side holds the core's gate, and page
// events raised off the browser's thread reach the page on that thread.
class CPasswordEditCore {
 public:
  // Sets the collation locale to "C" for the whole process, so that ranges
  // such as [!-~] in the patterns cover bytes in ASCII order. The
  // constructing thread is taken as the browser's plug-in thread.
  CPasswordEditCore();
  CPasswordEditCore(const CPasswordEditCore&) = delete;
  CPasswordEditCore& operator=(const CPasswordEditCore&) = delete;
  // Closes the gate and stops a capture that still runs.
  ~CPasswordEditCore();

  // Init takes the sink, the signal set and the capture words from
  // `record`, creates the protected buffer (replacing any earlier one) and
  // checks that both patterns compile. It returns 0 or the first error.
  int32_t Init(const EditCoreInitRecord& record);
  // DestroyProtectedBuffer wipes and drops the protected buffer, if any; the
  // core then answers as before Init.
  void DestroyProtectedBuffer() { buffer_.reset(); }

  void SetMaxLength(int32_t maxLength) { maxLength_ = maxLength; }
  // SetRestrictRegExp replaces the per-character pattern with a copy of
  // `text`; an empty text allows every character. It returns
  // kInvalidArgument for a null text (the old pattern stays) and
  // kOutOfMemory when the copy fails (no pattern is left).
  int32_t SetRestrictRegExp(const char* text);
  // SetIntensityRegExp does the same for the complexity pattern, which
  // Init only checks.
  int32_t SetIntensityRegExp(const char* text);

  // SetInputChar hands the first byte of `text` to the input policy:
  // 0x08 removes the last character, 0x00 does nothing, any other byte is
  // appended when the policy allows it. Each change fires
  // "KeyPressSuccess". It returns 0 whatever happened to the character.
  int32_t SetInputChar(const char* text);
  // OnInputChar is SetInputChar for the capture paths; `length` is not
  // looked at.
  int32_t OnInputChar(int64_t length, const char* text);
  // AddChars appends `n` characters when the policy allows them: it returns
  // kMaxLengthReached when they would pass the maximum length (taken as an
  // unsigned number, so a negative maximum sets no practical limit), the
  // error of CheckCharAllowed, or the error of the append.
  int32_t AddChars(const char* chars, int32_t n);
  // CheckCharAllowed tests one character against the per-character
  // pattern. It returns 0, kCharacterRefused, kInvalidArgument for a null
  // `chars` or an `n` other than 1, or the pattern's compile error.
  int32_t CheckCharAllowed(const char* chars, int32_t n) const;

  // GetPasswordLength returns the number of characters typed.
  int32_t GetPasswordLength() const;
  // CheckLength tells whether `min` <= the number of characters <= `max`.
  bool CheckLength(int32_t min, int32_t max) const;

  // Clear empties the text; a positive result of the buffer becomes 0.
  int32_t Clear();
  // GetValue hands the buffer's value, formed by `outputValueType`, through
  // the transforms to `*out`; see CProtectedPasswordBuffer::GetValue.
  int32_t GetValue(const char* serverRandom, int32_t serverRandomLength,
                   int32_t serverRandomIsRaw, int32_t outputValueType,
                   int32_t cipherType, const uint8_t* pinKey,
                   int32_t pinKeyLength, WipingBuffer* out,
                   ValueTransform first, void* firstContext,
                   ValueTransform second, void* secondContext,
                   int32_t forceKeyStep);
  // GetClientRandom sets `*out` to the instance's client random encrypted
  // under the `keyLength`-byte public key `key` (`cipherType` 1: SM2,
  // otherwise RSA), as NUL-terminated Base64 text.
  int32_t GetClientRandom(const uint8_t* key, int32_t keyLength,
                          int32_t cipherType, WipingBuffer* out);
  // MatchIntensity sets `*matched` to 1 when the extended regular
  // expression `pattern` matches the text, else 0.
  int32_t MatchIntensity(const char* pattern, int32_t* matched);
  // GetPasswordHash sets `*out` to the digest (by NID `digestNid`) of the
  // host name, the login name and the text.
  int32_t GetPasswordHash(WipingBuffer* out, int32_t digestNid);
  // GetPasswordStrength sets `*strength` to the strength class 0 to 3.
  int32_t GetPasswordStrength(int32_t* strength);
  // IsWeakPassword sets `*weak` to 1 for a weak text, else 0.
  int32_t IsWeakPassword(int32_t* weak);
  // VerifySignatureHex and VerifySignatureBase64 check a signature under
  // either of two public keys; see the buffer's operations of those names.
  int32_t VerifySignatureHex(const char* message, const char* signature, const char* firstKey,
                             const char* secondKey, int32_t type);
  int32_t VerifySignatureBase64(const char* message, const char* signature,
                                const char* firstKey, const char* secondKey, int32_t type);

  // GetInfo sets `*out` to the machine's net information (GetNetInfo, every
  // interface) when `selector` begins with "NetInfo", `text` is not empty
  // and `flag` is not 0; otherwise it does nothing. It returns 0.
  int32_t GetInfo(const char* selector, const char* text, std::string* out, uint64_t flag);

  // FireSecondEvent fires `type` through the second event sink, which
  // nothing sets, so no event reaches the page.
  void FireSecondEvent(int32_t type);

  // gate is the lock that every entry into the core holds.
  std::shared_ptr<CoreGate> gate() const { return gate_; }
  const sigset_t* signalSet() const { return signalSet_; }

  // StartKeyboardCapture starts a capture thread of the capture mode, with
  // the owner handle as the device's control argument. It returns 0,
  // kOutOfMemory, kBadCaptureMode, the mapped error of pthread_create, or
  // kNotReady while a capture is already there.
  int32_t StartKeyboardCapture();
  // StopKeyboardCapture releases the device or keyboard, ends the capture
  // thread and frees the capture; a thread that has not ended within a
  // second is left to free it itself, cut off from the core.
  void StopKeyboardCapture();
  // OnCaptureExit is the end of a capture thread: the text is cleared when
  // clearing at the end is on, and the core becomes inactive. Returns 0.
  int32_t OnCaptureExit();
  // OnCaptureStop turns clearing at the end on or off by kCaptureClearAtEnd
  // of `flags`. With that flag the text is cleared and the core becomes
  // inactive; otherwise kCaptureClearText clears the text, and the core
  // becomes inactive unless kCaptureStayActive is set. Returns 0.
  int32_t OnCaptureStop(uint32_t flags);
  // OnCaptureEnd clears the text when clearing at the end is on (and then
  // takes `stayActive` as 0), or else when `clearText` is 1; the core
  // becomes inactive when `stayActive` is 0.
  void OnCaptureEnd(int32_t stayActive, int32_t clearText);
  // OnXKeyPress takes one X key press, given by its X key code and modifier
  // state: Backspace removes the last character, Tab and Enter fire
  // "PressTab" and "PressEnter", any other key with a character is typed
  // under the input policy. Returns 0.
  int32_t OnXKeyPress(uint32_t keycode, uint32_t state);

  // OnFocusSet marks the field focused and fires "FocusSet"; OnFocusKill
  // and FireFocusKill mark it unfocused and fire "FocusKill";
  // OnFocusRestore does what OnFocusSet does, while the core is active.
  void OnFocusSet();
  void OnFocusKill();
  void OnFocusRestore();
  void FireFocusKill();

  bool focused() const { return focused_ != 0; }
  // active is true until a capture thread has ended or been stopped.
  bool active() const { return active_ != 0; }

 private:
  int32_t CreateProtectedBuffer();
  int32_t CharacterCount() const;
  void FireEvent(int32_t type);
  // TypeChar appends the character at `c` under the input policy and fires
  // "KeyPressSuccess" when it was taken.
  void TypeChar(const char* c);
  // RemoveLastChar drops the last character and fires "KeyPressSuccess"
  // when there was one.
  void RemoveLastChar();

  uint64_t handle_ = 0;
  int32_t focused_ = 0;
  uint64_t ownerHandle_ = 0;
  uint64_t captureMode_ = 1;
  int32_t clearOnCaptureEnd_ = 0;
  int32_t active_ = 1;
  int32_t maxLength_ = 8;
  // Null means every character is allowed.
  std::unique_ptr<char[]> restrictRegExp_;
  std::unique_ptr<char[]> intensityRegExp_;
  std::unique_ptr<CKeyboardCapture> capture_;
  PageEventSink eventSink_{};
  PageEventSink secondEventSink_{};
  const sigset_t* signalSet_ = nullptr;
  int32_t capsLockOn_ = 0;
  std::unique_ptr<CProtectedPasswordBuffer> buffer_;
  std::shared_ptr<CoreGate> gate_;
  std::thread::id pluginThread_;
  // The token of the core's sink for events raised on a capture thread; 0
  // while the core has no sink.
  uint64_t relayToken_ = 0;
};

}  // namespace vorn

#endif
