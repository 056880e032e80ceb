// Key presses that the X keyboard grab captured.

#include <openssl/crypto.h>

#include "capture/key_map.h"
#include "edit_core/password_edit_core.h"
#include "result_codes.h"

namespace vorn {
namespace {

// X key codes are Linux input key codes moved up by 8.
constexpr int64_t kXKeycodeOffset = 8;
constexpr int64_t kBackspaceKey = 14;

uint32_t ModifiersOf(uint32_t state) {
  uint32_t modifiers = 0;
  if ((state & kXShiftMask) != 0) modifiers |= kKeyShift;
  if ((state & kXLockMask) != 0) modifiers |= kKeyCapsLock;
  if ((state & kXMod2Mask) != 0) modifiers |= kKeyNumLock;
  return modifiers;
}

}  // namespace

int32_t CPasswordEditCore::OnXKeyPress(uint32_t keycode, uint32_t state) {
  const int64_t key = static_cast<int64_t>(keycode) - kXKeycodeOffset;
  if (key == kBackspaceKey) {
    RemoveLastChar();
    return result::kOk;
  }
  capsLockOn_ = (state & kXLockMask) != 0 ? 1 : 0;
  char c =
      MapKeycodeToChar(static_cast<uint8_t>(key & 0xFF), ModifiersOf(state));
  if (c == kTabKeyChar) {
    FireEvent(kPressTab);
  } else if (c == kEnterKeyChar) {
    FireEvent(kPressEnter);
  } else if (c != 0) {
    TypeChar(&c);
    OPENSSL_cleanse(&c, sizeof(c));
  }
  return result::kOk;
}

}  // namespace vorn
