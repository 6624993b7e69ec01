/*
 * Turns SDL key events into keystroke strings in two steps that share two members. KeyDown takes
 * the press, returns what the key makes by itself and notes whether the text event that may follow
 * must be dropped or replaced by a digit. Text then acts on those notes and converts what is left
 * to code page 437. So a press has to reach KeyDown before its text reaches Text.
 */
#include "platform/sdl/keyboard.h"

#include <utility>

#include "platform/pc/scan_codes.h"
#include "platform/pc/unicode.h"
#include "platform/sdl/hotkeys.h"

namespace platform {

namespace {

// The window's keys with extended keystrokes.
struct ExtendedSym {
  SDL_Keycode sym;
  ExtendedKey key;
};

// clang-format off
constexpr ExtendedSym kExtendedSyms[] = {
    {SDLK_UP, ExtendedKey::kUp},           {SDLK_DOWN, ExtendedKey::kDown},         {SDLK_LEFT, ExtendedKey::kLeft},
    {SDLK_RIGHT, ExtendedKey::kRight},     {SDLK_HOME, ExtendedKey::kHome},         {SDLK_END, ExtendedKey::kEnd},
    {SDLK_PAGEUP, ExtendedKey::kPageUp},   {SDLK_PAGEDOWN, ExtendedKey::kPageDown}, {SDLK_INSERT, ExtendedKey::kInsert},
    {SDLK_DELETE, ExtendedKey::kDelete},   {SDLK_F1, ExtendedKey::kF1},             {SDLK_F2, ExtendedKey::kF2},
    {SDLK_F3, ExtendedKey::kF3},           {SDLK_F4, ExtendedKey::kF4},             {SDLK_F5, ExtendedKey::kF5},
    {SDLK_F6, ExtendedKey::kF6},           {SDLK_F7, ExtendedKey::kF7},             {SDLK_F8, ExtendedKey::kF8},
    {SDLK_F9, ExtendedKey::kF9},           {SDLK_F10, ExtendedKey::kF10},           {SDLK_F11, ExtendedKey::kF11},
    {SDLK_F12, ExtendedKey::kF12},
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

// The key's place on a US keyboard, for its Alt keystroke; 0 for other keys.
char KeyPlace(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return static_cast<char>('A' + (code - SDL_SCANCODE_A));
  // SDL numbers 1 to 9 in a row and puts 0 after 9, so 0 needs its own case below.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return static_cast<char>('1' + (code - SDL_SCANCODE_1));
  switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_BACKSPACE: return '\b';
    case SDL_SCANCODE_TAB: return '\t';
    case SDL_SCANCODE_ESCAPE: return '\x1b';
    default: return 0;
  }
}

// The order of the tests matters: extended keys come first and take all three modifiers with them,
// then Alt claims whatever remains, so the switch and the Ctrl letters below never see left Alt.
std::string Translate(const SDL_Keysym& key) {
  const Uint16 mod = key.mod;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  // Only the left Alt: the right one is AltGr on many layouts, and types text.
  const bool alt = (mod & KMOD_LALT) != 0;
  SDL_Keycode sym = key.sym;
  // With NumLock off, keypad 7 becomes SDLK_HOME and is found in the table; with it on, the digit
  // is left to arrive as text.
  if (!(mod & KMOD_NUM)) {
    if (const SDL_Keycode nav = KeypadNavigation(sym); nav != SDLK_UNKNOWN) sym = nav;
  }
  for (const auto& k : kExtendedSyms) {
    if (k.sym == sym) return ExtendedKeystroke(k.key, shift, ctrl, alt);
  }
  // Goes by the key's position, not its label: the key that types "a" on AZERTY sits at the US Q
  // and gives Alt+Q.
  if (alt) return AltKeystroke(KeyPlace(key.scancode));
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return ctrl ? "\n" : "\r";
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_BACKSPACE: return ctrl ? "\x7f" : "\b";
    case SDLK_TAB: return shift ? ExtendedKeystroke(kShiftTabScan) : "\t";
    default: break;
  }
  // Ctrl+A to Ctrl+Z become the control codes 1 to 26: for Ctrl+C, 'c' - 'a' + 1 = 3.
  if (ctrl && sym >= SDLK_a && sym <= SDLK_z) return std::string(1, static_cast<char>(sym - SDLK_a + 1));
  return {};
}

}  // namespace

// Either Alt counts here, unlike in Translate.
bool IsFullscreenToggle(const SDL_Keysym& key) {
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

std::string KeyTranslator::KeyDown(const SDL_Keysym& key) {
  if (FrontendKeyOf(key) != FrontendKey::kNone) {
    // The empty result alone would let the key's text through; the flag makes Text drop it.
    ownKeystroke_ = true;
    return {};
  }
  std::string keystroke = Translate(key);
  // Ctrl or Alt with a key that makes no keystroke of its own types nothing either.
  ownKeystroke_ = !keystroke.empty() || (key.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
  // NumLock and CapsLock are not in the mask, so a digit key still counts as alone while they are
  // on.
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
    // One press swallows one text event at most.
    ownKeystroke_ = false;
    return keys;
  }
  const std::string_view text(utf8);
  // The exchange clears the digit, so it serves for one text event only. After the "1" key, "&"
  // comes out as "1", while text that is already a single digit goes on unchanged.
  if (const char digit = std::exchange(topRowDigit_, 0); digit && !text.empty()) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return {std::string(1, digit)};
  }
  for (size_t pos = 0; pos < text.size();) {
    char32_t ch = 0;
    size_t length = 0;
    const bool ok = DecodeUtf8(text, pos, ch, length);
    // Moves on before the checks, so a bad sequence is skipped and the rest of the text still
    // read.
    pos += length;
    if (!ok || ch < 32 || ch == 127) continue;
    if (const int code = Cp437FromUnicode(ch); code > 0) keys.emplace_back(1, static_cast<char>(code));
  }
  return keys;
}

}  // namespace platform
