#include "platform/web/keys.h"

#include <string_view>

#include "platform/pc/unicode.h"

namespace platform {

namespace {

// The braces make a string of two bytes. The zero is a stored byte, so a reader must go by size(),
// as c_str() looks empty.
std::string Extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// PC scan codes of the keys with extended keystrokes: plain, Shift, Ctrl, Alt
// (0 where the PC has none). The keypad with NumLock off reports these names too.
struct ExtendedKey {
  std::string_view name;
  int plain, shift, ctrl, alt;
};

// clang-format off
constexpr ExtendedKey kExtendedKeys[] = {
    {"ArrowUp", 72, 72, 141, 152},     {"ArrowDown", 80, 80, 145, 160},  {"ArrowLeft", 75, 75, 115, 155},
    {"ArrowRight", 77, 77, 116, 157},  {"Home", 71, 71, 119, 151},       {"End", 79, 79, 117, 159},
    {"PageUp", 73, 73, 132, 153},      {"PageDown", 81, 81, 118, 161},   {"Insert", 82, 82, 146, 162},
    {"Delete", 83, 83, 147, 163},      {"F1", 59, 84, 94, 104},          {"F2", 60, 85, 95, 105},
    {"F3", 61, 86, 96, 106},           {"F4", 62, 87, 97, 107},          {"F5", 63, 88, 98, 108},
    {"F6", 64, 89, 99, 109},           {"F7", 65, 90, 100, 110},         {"F8", 66, 91, 101, 111},
    {"F9", 67, 92, 102, 112},          {"F10", 68, 93, 103, 113},        {"F11", 133, 135, 137, 139},
    {"F12", 134, 136, 138, 140},
};
// clang-format on

// Alt+key gives the scan code of the key's place on the keyboard.
int AltScanCode(std::string_view code) {
  static constexpr std::string_view kLetters = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";  // from 16
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return 16 + static_cast<int>(kLetters.find(code[3]));
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    // Digit1 to Digit9 give 120 to 128, and Digit0 follows at 129.
    return code[5] == '0' ? 129 : 120 + (code[5] - '1');
  }
  if (code == "Minus") return 130;
  if (code == "Equal") return 131;
  if (code == "Backspace") return 14;
  if (code == "Tab") return 165;
  if (code == "Escape") return 1;
  return 0;
}

// The one character a key types, or 0 when its key names no single character.
char32_t TypedCharacter(std::string_view key) {
  char32_t ch = 0;
  size_t length = 0;
  // A name such as "Enter" decodes to E with length 1, not 5, and so gives 0.
  if (key.empty() || !DecodeUtf8(key, 0, ch, length) || length != key.size()) return 0;
  return ch;
}

}  // namespace

bool IsFullscreenToggle(const PageKey& key) { return key.key == "F11" || (key.key == "Enter" && key.alt); }

bool KeepsFromPage(const PageKey& key) {
  return key.key == " " || key.key == "Tab" || key.key == "Backspace" || key.key.rfind("Arrow", 0) == 0 ||
         key.key == "PageUp" || key.key == "PageDown" || key.key == "Home" || key.key == "End" || key.key == "Enter" ||
         key.key == "Escape" || key.key == "F11";
}

std::string TranslateKey(const PageKey& key) {
  if (key.meta || IsFullscreenToggle(key)) return {};
  // Ctrl with Alt is AltGr on some systems, and types text.
  const bool altGr = key.ctrl && key.alt;
  // Both flags drop together, so Ctrl+Alt+ArrowUp falls back to the plain code 72.
  const bool alt = key.alt && !altGr;
  const bool ctrl = key.ctrl && !altGr;
  for (const auto& k : kExtendedKeys) {
    if (k.name != key.key) continue;
    // Alt wins over Ctrl and Ctrl over Shift: Ctrl+Shift+F1 gives 94.
    const int scan = alt ? k.alt : ctrl ? k.ctrl : key.shift ? k.shift : k.plain;
    return scan ? Extended(scan) : std::string();
  }
  // This returns before the plain Escape, Backspace and Tab below, so Alt+Escape gives a zero byte
  // and 1, not 0x1b.
  if (alt) {
    const int scan = AltScanCode(key.code);
    return scan ? Extended(scan) : std::string();
  }
  if (key.key == "Enter") return ctrl ? "\n" : "\r";
  if (key.key == "Escape") return "\x1b";
  if (key.key == "Backspace") return ctrl ? "\x7f" : "\b";
  if (key.key == "Tab") return key.shift ? Extended(15) : "\t";
  const char32_t ch = TypedCharacter(key.key);
  if (ctrl) {
    // Folding to lower case lets Ctrl+C and Ctrl+Shift+C both give 3.
    const char32_t letter = ch >= U'A' && ch <= U'Z' ? ch - U'A' + U'a' : ch;
    if (letter >= U'a' && letter <= U'z') return std::string(1, static_cast<char>(letter - U'a' + 1));
    return {};
  }
  // Names such as "Shift" arrive here as 0 and make no keystroke.
  if (ch < 32 || ch == 127) return {};
  const int cp437 = Cp437FromUnicode(ch);
  return cp437 > 0 ? std::string(1, static_cast<char>(cp437)) : std::string();
}

}  // namespace platform
