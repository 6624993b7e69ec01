// The keyboard of the page: browser key events turned into keystrokes in PC
// form, held in a buffer bounded like a PC's.
#pragma once

#include <string>

namespace platform {

// What a browser's KeyboardEvent says about a key press.
struct PageKey {
  std::string key;   // KeyboardEvent.key: the character typed in the player's layout, or a key's name
  std::string code;  // KeyboardEvent.code: the key's place on the keyboard ("KeyQ", "Digit1")
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// The keystroke a key press makes: "" when none, one code page 437 character,
// or a zero byte followed by the PC scan code.
std::string TranslateKey(const PageKey& key);

// True for Alt+Enter and F11, which toggle full screen.
bool IsFullscreenToggle(const PageKey& key);

// True for keys whose browser default (scrolling, moving the focus, going back)
// would take the page away from the game.
bool KeepsFromPage(const PageKey& key);

}  // namespace platform
