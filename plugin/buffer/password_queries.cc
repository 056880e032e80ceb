/*
 * Answers questions about the stored password by decrypting it briefly and giving back a digest, a
 * number or a verdict instead of the text. The four methods check their pointer arguments first,
 * then fetch the plaintext through NonEmptyText into a local WipingBuffer that lives until they
 * return. They are const and leave the cipher text and the count alone, so they can be called in
 * any order.
 */
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "buffer/protected_password_buffer.h"
#include "envelope/digest.h"
#include "regex/extended_regex.h"
#include "result_codes.h"
#include "weak_password/weak_password.h"

namespace vorn {
namespace {

constexpr size_t kNameBufferSize = 260;

// Every query needs a non-empty text; an empty one is result::kNoPassword.
int32_t NonEmptyText(const CProtectedPasswordBuffer& buffer, WipingBuffer* text) {
  // GetPlainText reports an empty password as success with length 0, so the length has to be
  // checked separately.
  if (const int32_t code = buffer.GetPlainText(text); code != result::kOk) return code;
  return text->length() > 0 ? result::kOk : result::kNoPassword;
}

}  // namespace

int32_t CProtectedPasswordBuffer::GetHash(WipingBuffer* out, int digest_nid) const {
  if (out == nullptr) return result::kInvalidArgument;
  if (!encryptedText_ || encryptedText_.length() <= 0) return result::kNoPassword;
  WipingBuffer text;
  if (const int32_t code = NonEmptyText(*this, &text); code != result::kOk) return code;
  // Unreadable names stay empty; the last byte keeps each one terminated.
  char host[kNameBufferSize] = {};
  char login[kNameBufferSize] = {};
  gethostname(host, sizeof(host) - 1);
  if (getlogin_r(login, sizeof(login) - 1) != 0) login[0] = '\0';
  const size_t host_length = std::strlen(host);
  const size_t login_length = std::strlen(login);
  const size_t text_length = static_cast<size_t>(text.length());
  // The five extra bytes are the four backslashes and the NUL that snprintf writes: host `pc1`,
  // login `ann` and a six-byte text need 3 + 3 + 6 + 5 = 17.
  WipingBuffer input = WipingBuffer::Allocate(host_length + login_length + text_length + 5);
  if (!input) return result::kOutOfMemory;
  std::snprintf(input.chars(), input.capacity(), "%s\\\\%s\\\\", host, login);
  const size_t prefix_length = host_length + login_length + 4;
  // The text overwrites snprintf's NUL, so the digest covers prefix_length + text_length bytes, 16
  // in that example, without the spare last byte.
  std::memcpy(input.data() + prefix_length, text.data(), text_length);
  return ComputeDigest(input.data(), static_cast<int>(prefix_length + text_length), digest_nid, out);
}

int32_t CProtectedPasswordBuffer::GetStrength(int32_t* out) const {
  if (out == nullptr) return result::kInvalidArgument;
  WipingBuffer text;
  if (const int32_t code = NonEmptyText(*this, &text); code != result::kOk) return code;
  bool lower = false, upper = false, digit = false, other = false;
  for (int i = 0; i < characterCount_ && i < text.length(); ++i) {
    // The ctype functions need a value in the unsigned char range; a plain char above 0x7F could
    // be negative.
    const unsigned char c = text.data()[i];
    if (std::islower(c)) {
      lower = true;
    } else if (std::isupper(c)) {
      upper = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::isprint(c)) {
      other = true;
    }
  }
  // The bools add up as 0 or 1: `abc1` gives 2, `Ab1!` gives 4 and is capped to 3, and control
  // characters alone give 0.
  const int32_t classes = lower + upper + digit + other;
  *out = classes > 3 ? 3 : classes;
  return result::kOk;
}

int32_t CProtectedPasswordBuffer::IsWeak(int32_t* out) const {
  if (out == nullptr) return result::kInvalidArgument;
  WipingBuffer text;
  if (const int32_t code = NonEmptyText(*this, &text); code != result::kOk) return code;
  *out = IsWeakPasswordText(text.chars(), static_cast<size_t>(text.length()));
  return result::kOk;
}

int32_t CProtectedPasswordBuffer::MatchRegExp(const char* pattern, int32_t* out) const {
  if (pattern == nullptr || out == nullptr) return result::kInvalidArgument;
  WipingBuffer text;
  if (const int32_t code = NonEmptyText(*this, &text); code != result::kOk) return code;
  // The decrypted text is NUL-terminated already, so it is matched in place
  // rather than copied once more.
  return RegexMatch(pattern, text.chars(), out);
}

}  // namespace vorn
