#ifndef VORN_PLUGIN_CAPTURE_KEY_MAP_H
#define VORN_PLUGIN_CAPTURE_KEY_MAP_H

#include <cstdint>

namespace vorn {

// Modifier bits of MapKeycodeToChar.
inline constexpr uint32_t kKeyNumLock = 1u << 0;
inline constexpr uint32_t kKeyCapsLock = 1u << 1;
inline constexpr uint32_t kKeyShift = 1u << 3;

// The bits of an X key event's state that the capture reads: Shift, Caps
// Lock and Num Lock (Mod2).
inline constexpr uint32_t kXShiftMask = 1u << 0;
inline constexpr uint32_t kXLockMask = 1u << 1;
inline constexpr uint32_t kXMod2Mask = 1u << 4;

// The characters of the two keys that are page events rather than text.
inline constexpr char kTabKeyChar = 0x0F;
inline constexpr char kEnterKeyChar = 0x1C;

// MapKeycodeToChar returns the character of the Linux input key code
// `keyCode` on a US keyboard under the `modifiers` bits above, or 0 for a
// key without one. The keypad digits and point need Num Lock and no Shift;
// Caps Lock changes only letters; Tab, Enter and keypad Enter give
// kTabKeyChar, kEnterKeyChar and kEnterKeyChar.
char MapKeycodeToChar(uint8_t keyCode, uint32_t modifiers);

}  // namespace vorn

#endif
