// The PC's scan codes of the keys that type no character: the keystrokes each
// frontend makes from its own key events. All inline: the window's module gets
// its own copy and needs nothing of the program that loads it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The keys with extended keystrokes of their own (the keypad with NumLock off
// gives the same ones).
// clang-format off
enum class ExtendedKey {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};
// clang-format on

// Shift+Tab.
inline constexpr int kShiftTabScan = 15;

// A zero byte followed by the scan code: an extended keystroke.
inline std::string ExtendedKeystroke(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// The keystroke of an extended key with its modifiers (Alt before Ctrl before
// Shift); "" where the PC has none.
inline std::string ExtendedKeystroke(ExtendedKey key, bool shift, bool ctrl, bool alt) {
  struct Scans {
    int plain, shift, ctrl, alt;
  };
  // clang-format off
  // In the order of ExtendedKey.
  static constexpr Scans kScans[] = {
      {72, 72, 141, 152},   {80, 80, 145, 160},   {75, 75, 115, 155},   {77, 77, 116, 157},   // arrows
      {71, 71, 119, 151},   {79, 79, 117, 159},   {73, 73, 132, 153},   {81, 81, 118, 161},   // Home End PgUp PgDn
      {82, 82, 146, 162},   {83, 83, 147, 163},                                               // Ins Del
      {59, 84, 94, 104},    {60, 85, 95, 105},    {61, 86, 96, 106},    {62, 87, 97, 107},    // F1-F4
      {63, 88, 98, 108},    {64, 89, 99, 109},    {65, 90, 100, 110},   {66, 91, 101, 111},   // F5-F8
      {67, 92, 102, 112},   {68, 93, 103, 113},   {133, 135, 137, 139}, {134, 136, 138, 140}, // F9-F12
  };
  // clang-format on
  const Scans& s = kScans[static_cast<int>(key)];
  const int scan = alt ? s.alt : ctrl ? s.ctrl : shift ? s.shift : s.plain;
  return scan ? ExtendedKeystroke(scan) : std::string();
}

// Alt with a key gives the scan code of the key's place on the keyboard. place
// names the key of a US keyboard: 'A' to 'Z', '0' to '9', '-', '=', '\b'
// (Backspace), '\t' (Tab) or '\x1b' (Esc). "" for any other place.
inline std::string AltKeystroke(char place) {
  // The letters in the order of their scan codes, from 16; blanks for the keys between.
  static constexpr std::string_view kLetters = "QWERTYUIOP    ASDFGHJKL     ZXCVBNM";
  int scan = 0;
  if (place >= 'A' && place <= 'Z') {
    scan = 16 + static_cast<int>(kLetters.find(place));
  } else if (place >= '1' && place <= '9') {
    scan = 120 + (place - '1');
  } else {
    switch (place) {
      case '0': scan = 129; break;
      case '-': scan = 130; break;
      case '=': scan = 131; break;
      case '\b': scan = 14; break;
      case '\t': scan = 165; break;
      case '\x1b': scan = 1; break;
      default: break;
    }
  }
  return scan ? ExtendedKeystroke(scan) : std::string();
}

}  // namespace platform
