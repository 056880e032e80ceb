#ifndef VORN_PLUGIN_EDIT_CORE_PASSWORD_EDIT_CORE_H
#define VORN_PLUGIN_EDIT_CORE_PASSWORD_EDIT_CORE_H

#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>

#include "buffer/protected_password_buffer.h"
#include "edit_core/edit_core_init_record.h"
#include "edit_core/page_event_sink.h"
#include "envelope/envelope.h"
#include "memory/wiping_buffer.h"

namespace vorn {

// The per-instance front end of the password: applies the input policy (a
// maximum length and a per-character pattern) to each character, turns a
// backspace into the removal of the last one, fires "KeyPressSuccess"
// through the page's event sink and passes every read on to the protected
// buffer. Results are 0 or a negative result code.
//
// Before Init creates the protected buffer, the read operations and the
// append and removal steps answer kNotReady, and counts are 0.
class CPasswordEditCore {
 public:
  // Sets the collation locale to "C" for the whole process, so that ranges
  // such as [!-~] in the patterns cover bytes in ASCII order.
  CPasswordEditCore();
  CPasswordEditCore(const CPasswordEditCore&) = delete;
  CPasswordEditCore& operator=(const CPasswordEditCore&) = delete;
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

 private:
  int32_t CreateProtectedBuffer();
  int32_t CharacterCount() const;
  void FireEvent(int32_t type);

  uint64_t handle_ = 0;
  uint64_t ownerHandle_ = 0;
  uint64_t captureMode_ = 1;
  int32_t maxLength_ = 8;
  // Null means every character is allowed.
  std::unique_ptr<char[]> restrictRegExp_;
  std::unique_ptr<char[]> intensityRegExp_;
  PageEventSink eventSink_{};
  PageEventSink secondEventSink_{};
  const sigset_t* signalSet_ = nullptr;
  std::unique_ptr<CProtectedPasswordBuffer> buffer_;
};

}  // namespace vorn

#endif
