// The keyboard of the window: SDL key and text events turned into keystrokes in
// PC form, held in a buffer bounded like a PC's.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/pc/key_buffer.h"

namespace platform {

class KeyTranslator {
 public:
  // The keystroke a key press makes by itself ("" when it makes none: printable
  // keys arrive as text). The frontend's own keys (Alt+Enter, Ctrl+F5 to
  // Ctrl+F9) make none either.
  std::string KeyDown(const SDL_Keysym& key);
  // The keystrokes of typed text, in code page 437; characters it lacks are
  // dropped, and so is the text of a key that made a keystroke of its own.
  // A top-row key pressed alone types its digit where the layout gives another
  // character there (AZERTY's "&" to "à"), as games on such layouts do.
  std::vector<std::string> Text(const char* utf8);

 private:
  bool ownKeystroke_ = false;
  char topRowDigit_ = 0;  // the digit of the top-row key just pressed alone, or 0
};

// True for Alt+Enter, which toggles full screen.
bool IsFullscreenToggle(const SDL_Keysym& key);

}  // namespace platform
