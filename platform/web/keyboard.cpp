#include "platform/web/keyboard.h"

#include <string_view>

#include "platform/pc/scan_codes.h"
#include "platform/pc/unicode.h"

namespace platform {

namespace {

// The page's keys with extended keystrokes, by KeyboardEvent.key (the keypad
// with NumLock off reports these names too).
struct ExtendedName {
  std::string_view name;
  ExtendedKey key;
};

// clang-format off
constexpr ExtendedName kExtendedNames[] = {
    {"ArrowUp", ExtendedKey::kUp},       {"ArrowDown", ExtendedKey::kDown},   {"ArrowLeft", ExtendedKey::kLeft},
    {"ArrowRight", ExtendedKey::kRight}, {"Home", ExtendedKey::kHome},        {"End", ExtendedKey::kEnd},
    {"PageUp", ExtendedKey::kPageUp},    {"PageDown", ExtendedKey::kPageDown}, {"Insert", ExtendedKey::kInsert},
    {"Delete", ExtendedKey::kDelete},    {"F1", ExtendedKey::kF1},            {"F2", ExtendedKey::kF2},
    {"F3", ExtendedKey::kF3},            {"F4", ExtendedKey::kF4},            {"F5", ExtendedKey::kF5},
    {"F6", ExtendedKey::kF6},            {"F7", ExtendedKey::kF7},            {"F8", ExtendedKey::kF8},
    {"F9", ExtendedKey::kF9},            {"F10", ExtendedKey::kF10},          {"F11", ExtendedKey::kF11},
    {"F12", ExtendedKey::kF12},
};
// clang-format on

// The key's place on a US keyboard, from KeyboardEvent.code, for its Alt
// keystroke; 0 for other keys.
char KeyPlace(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return code[3];
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5];
  if (code == "Minus") return '-';
  if (code == "Equal") return '=';
  if (code == "Backspace") return '\b';
  if (code == "Tab") return '\t';
  if (code == "Escape") return '\x1b';
  return 0;
}

// The one character a key types, or 0 when its key names no single character.
char32_t TypedCharacter(std::string_view key) {
  char32_t ch = 0;
  size_t length = 0;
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
  const bool alt = key.alt && !altGr;
  const bool ctrl = key.ctrl && !altGr;
  for (const auto& k : kExtendedNames) {
    if (k.name == key.key) return ExtendedKeystroke(k.key, key.shift, ctrl, alt);
  }
  if (alt) return AltKeystroke(KeyPlace(key.code));
  if (key.key == "Enter") return ctrl ? "\n" : "\r";
  if (key.key == "Escape") return "\x1b";
  if (key.key == "Backspace") return ctrl ? "\x7f" : "\b";
  if (key.key == "Tab") return key.shift ? ExtendedKeystroke(kShiftTabScan) : "\t";
  const char32_t ch = TypedCharacter(key.key);
  if (ctrl) {
    const char32_t letter = ch >= U'A' && ch <= U'Z' ? ch - U'A' + U'a' : ch;
    if (letter >= U'a' && letter <= U'z') return std::string(1, static_cast<char>(letter - U'a' + 1));
    return {};
  }
  if (ch < 32 || ch == 127) return {};
  // A top-row key pressed alone types its digit where the layout gives another
  // character there (AZERTY's "&" to "à"), as the window does.
  const char place = KeyPlace(key.code);
  if (place >= '0' && place <= '9' && !key.shift && !key.alt && !key.ctrl && (ch < U'0' || ch > U'9')) {
    return std::string(1, place);
  }
  const int cp437 = Cp437FromUnicode(ch);
  return cp437 > 0 ? std::string(1, static_cast<char>(cp437)) : std::string();
}

}  // namespace platform
