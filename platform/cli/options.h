// The command line of kavelin: it only sets up the machine the program runs on.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Options {
  bool help = false;
  bool version = false;
  // Windowed.
  bool fullscreen = false;
  int scale = 0;  // 0: the largest that fits the desktop
  bool integerScaling = false;
  bool noSound = false;
  int volume = 50;  // 0 to 100; 50 is the level the speaker renders at
  // Both.
  std::optional<std::string> printer;  // none: the print spooler
  // Headless.
  bool headless = false;
  double clockSeconds = 12 * 3600;
  std::optional<std::string> keys;
  std::optional<std::string> keysFile;
  std::optional<std::string> screenshot;
  std::optional<std::string> screenText;
  std::optional<std::string> tones;
  // Either.
  std::optional<std::string> record;
  std::optional<std::string> replay;
  // Continuing: the kept session, or the recording continueFrom names.
  bool continueGame = false;
  std::optional<std::string> continueFrom;
};

// False with a message naming the option when the command line is not usable.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

std::string UsageText();

// Whether `name` (without "--") may be a line of the settings file, and whether
// it is a flag there (true or false) or takes a value.
bool IsSetting(const std::string& name, bool& flag);

}  // namespace platform
