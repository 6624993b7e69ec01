#include "platform/sdl/keyboard.h"

#include <utility>

#include "platform/pc/unicode.h"
#include "platform/sdl/hotkeys.h"

namespace platform {

namespace {

std::string Extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// PC scan codes of the keys with extended keystrokes: plain, Shift, Ctrl, Alt
// (0 where the PC has none).
struct ExtendedKey {
  SDL_Keycode sym;
  int plain, shift, ctrl, alt;
};

// clang-format off
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_UP, 72, 72, 141, 152},       {SDLK_DOWN, 80, 80, 145, 160},     {SDLK_LEFT, 75, 75, 115, 155},
    {SDLK_RIGHT, 77, 77, 116, 157},    {SDLK_HOME, 71, 71, 119, 151},     {SDLK_END, 79, 79, 117, 159},
    {SDLK_PAGEUP, 73, 73, 132, 153},   {SDLK_PAGEDOWN, 81, 81, 118, 161}, {SDLK_INSERT, 82, 82, 146, 162},
    {SDLK_DELETE, 83, 83, 147, 163},   {SDLK_F1, 59, 84, 94, 104},        {SDLK_F2, 60, 85, 95, 105},
    {SDLK_F3, 61, 86, 96, 106},        {SDLK_F4, 62, 87, 97, 107},        {SDLK_F5, 63, 88, 98, 108},
    {SDLK_F6, 64, 89, 99, 109},        {SDLK_F7, 65, 90, 100, 110},       {SDLK_F8, 66, 91, 101, 111},
    {SDLK_F9, 67, 92, 102, 112},       {SDLK_F10, 68, 93, 103, 113},      {SDLK_F11, 133, 135, 137, 139},
    {SDLK_F12, 134, 136, 138, 140},
};
// clang-format on

// The keypad with NumLock off: the keys printed under the digits.
SDL_Keycode KeypadNavigation(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_7: return SDLK_HOME;
    case SDLK_KP_8: return SDLK_UP;
    case SDLK_KP_9: return SDLK_PAGEUP;
    case SDLK_KP_4: return SDLK_LEFT;
    case SDLK_KP_6: return SDLK_RIGHT;
    case SDLK_KP_1: return SDLK_END;
    case SDLK_KP_2: return SDLK_DOWN;
    case SDLK_KP_3: return SDLK_PAGEDOWN;
    case SDLK_KP_0: return SDLK_INSERT;
    case SDLK_KP_PERIOD: return SDLK_DELETE;
    default: return SDLK_UNKNOWN;
  }
}

// Alt+key gives the scan code of the key's place on the keyboard.
int AltScanCode(SDL_Scancode code) {
  static constexpr char kLetters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";  // from scan code 16
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    const char letter = static_cast<char>('A' + (code - SDL_SCANCODE_A));
    for (int i = 0; i < static_cast<int>(sizeof kLetters); ++i) {
      if (kLetters[i] == letter) return 16 + i;
    }
  }
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return 120 + (code - SDL_SCANCODE_1);
  if (code == SDL_SCANCODE_MINUS) return 130;
  if (code == SDL_SCANCODE_EQUALS) return 131;
  if (code == SDL_SCANCODE_BACKSPACE) return 14;
  if (code == SDL_SCANCODE_TAB) return 165;
  if (code == SDL_SCANCODE_ESCAPE) return 1;
  return 0;
}

std::string Translate(const SDL_Keysym& key) {
  const Uint16 mod = key.mod;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  // Only the left Alt: the right one is AltGr on many layouts, and types text.
  const bool alt = (mod & KMOD_LALT) != 0;
  SDL_Keycode sym = key.sym;
  if (!(mod & KMOD_NUM)) {
    if (const SDL_Keycode nav = KeypadNavigation(sym); nav != SDLK_UNKNOWN) sym = nav;
  }
  for (const auto& k : kExtendedKeys) {
    if (k.sym != sym) continue;
    const int scan = alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.plain;
    return scan ? Extended(scan) : std::string();
  }
  if (alt) {
    const int scan = AltScanCode(key.scancode);
    return scan ? Extended(scan) : std::string();
  }
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return ctrl ? "\n" : "\r";
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_BACKSPACE: return ctrl ? "\x7f" : "\b";
    case SDLK_TAB: return shift ? Extended(15) : "\t";
    default: break;
  }
  if (ctrl && sym >= SDLK_a && sym <= SDLK_z) return std::string(1, static_cast<char>(sym - SDLK_a + 1));
  return {};
}

}  // namespace

bool IsFullscreenToggle(const SDL_Keysym& key) {
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

std::string KeyTranslator::KeyDown(const SDL_Keysym& key) {
  if (FrontendKeyOf(key) != FrontendKey::kNone) {
    ownKeystroke_ = true;
    return {};
  }
  std::string keystroke = Translate(key);
  // Ctrl or Alt with a key that makes no keystroke of its own types nothing either.
  ownKeystroke_ = !keystroke.empty() || (key.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
  const bool alone = (key.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_MODE)) == 0;
  topRowDigit_ = 0;
  if (alone && key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_0) {
    topRowDigit_ = key.scancode == SDL_SCANCODE_0 ? '0' : static_cast<char>('1' + (key.scancode - SDL_SCANCODE_1));
  }
  return keystroke;
}

std::vector<std::string> KeyTranslator::Text(const char* utf8) {
  std::vector<std::string> keys;
  if (ownKeystroke_) {
    ownKeystroke_ = false;
    return keys;
  }
  const std::string_view text(utf8);
  if (const char digit = std::exchange(topRowDigit_, 0); digit && !text.empty()) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return {std::string(1, digit)};
  }
  for (size_t pos = 0; pos < text.size();) {
    char32_t ch = 0;
    size_t length = 0;
    const bool ok = DecodeUtf8(text, pos, ch, length);
    pos += length;
    if (!ok || ch < 32 || ch == 127) continue;
    if (const int code = Cp437FromUnicode(ch); code > 0) keys.emplace_back(1, static_cast<char>(code));
  }
  return keys;
}

}  // namespace platform
