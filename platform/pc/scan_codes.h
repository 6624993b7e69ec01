// The PC's scan codes of the keys that type no character: the keystrokes each
// frontend makes from its own key events.
#pragma once

#include <string>

namespace platform {

// The keys with extended keystrokes of their own (the keypad with NumLock off
// gives the same ones).
// clang-format off
enum class ExtendedKey {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};
// clang-format on

// A zero byte followed by the scan code: an extended keystroke.
std::string ExtendedKeystroke(int scan);

// The keystroke of an extended key with its modifiers (Alt before Ctrl before
// Shift); "" where the PC has none.
std::string ExtendedKeystroke(ExtendedKey key, bool shift, bool ctrl, bool alt);

// Alt with a key gives the scan code of the key's place on the keyboard. place
// names the key of a US keyboard: 'A' to 'Z', '0' to '9', '-', '=', '\b'
// (Backspace), '\t' (Tab) or '\x1b' (Esc). "" for any other place.
std::string AltKeystroke(char place);

// Shift+Tab.
inline constexpr int kShiftTabScan = 15;

}  // namespace platform
