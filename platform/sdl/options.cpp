/*
 * Holds the help text and turns the command line into Options. ParseOptions walks the arguments
 * once, checking each option's own value as it comes, and notes which options belong to one mode
 * only. Conflicts between options are judged after the loop, so the order on the command line does
 * not matter. The first problem ends the parse with a message in error, and options read before it
 * stay set in o.
 */
#include "platform/sdl/options.h"

#include <charconv>
#include <set>

#include "platform/headless/headless.h"
#include "platform/sdl/settings.h"

namespace platform {

namespace {

// The help text spells out both upper limits by hand, so a change here needs one there too.
constexpr int kMaxScale = 16;
constexpr int kMaxVolume = 100;

// A whole number from low to high, the whole of text.
bool WholeNumber(const std::string& text, int low, int high, int& n) {
  // Success alone is not enough, because from_chars stops quietly at the first character it cannot
  // use: "80%" reads as 80 but leaves the "%", and is refused. Empty text, a leading space or plus
  // sign, and a number too big for int are refused as well. On a range failure n already holds the
  // number read, so callers must look at the result first.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && n >= low && n <= high;
}

}  // namespace

std::string UsageText() {
  // The settings path is worked out anew on each call and put between two runs of literals.
  return "Usage: kavelin [OPTION]...\n"
         "A turn-based 3-D space war. Without options it opens a window.\n"
         "\n"
         "Window:\n"
         "  --fullscreen           start in desktop full screen (Alt+Enter toggles it)\n"
         "  --scale N              window N times the base size of 640 x 480 (1 to 16)\n"
         "  --integer-scaling      whole multiples of the screen's pixels only, letterboxed\n"
         "  --no-sound             no sound device; the timing stays the same\n"
         "  --volume N             the sound's level, 0 to 100 (default 50)\n"
         "\n"
         "Settings file: " + ShownPath(SettingsPath()) + "\n"
         "  the options above and --printer as lines of name = value, such as scale = 3\n"
         "  or fullscreen = true; the command line wins; headless runs do not read it\n"
         "\n"
         "Keys in the game (man kavelin tells more):\n"
         "  0-9, A-F               set the coordinate under the cursor and go to the next\n"
         "  Space                  leave this coordinate as it is\n"
         "  Enter, /, _            leave the rest of this KAVELIN as it is, and so do\n"
         "                         Backspace, Tab, the arrows and the function keys\n"
         "  *                      fire this KAVELIN\n"
         "  P                      print a blank chart of the sector\n"
         "  Y or Enter / N         at VALID: the orders stand / fire orders withdrawn\n"
         "  Esc                    during the orders: end the program\n"
         "  X                      at the combat status: end the program\n"
         "\n"
         "Keys of the window (the game never sees them):\n"
         "  Alt+Enter              full screen on and off\n"
         "  Ctrl+F5                save the screen as a 640 x 350 PNG in the pictures folder\n"
         "                         (xdg-user-dir PICTURES, else ~/Pictures)\n"
         "  Ctrl+F6                start / stop saving the sound as a WAV file beside those\n"
         "  Ctrl+F7, Ctrl+F8       the volume down / up by 10\n"
         "  Ctrl+F9                mute and unmute\n"
         "\n"
         "Printer:\n"
         "  --printer PATH         append the printer's bytes to a file or device\n"
         "                         (default: the print spooler's default destination, via lp);\n"
         "                         --printer chart.txt keeps the charts as plain text with CRLF\n"
         "                         line ends and a form feed after each, ready for lp later\n"
         "  --printer DIR/         write each chart to a new file kavelin-chart-YYYYMMDD-HHMMSS.txt\n"
         "                         in an existing folder\n"
         "\n"
         "Headless (no window; the clock is virtual and the keys are scripted):\n"
         "  --headless             run without a window\n"
         "  --clock HH:MM:SS[.hh]  time of day at the start (default 12:00:00.00)\n"
         "  --keys TEXT            keys to type: characters as they are, {enter} {esc} {bs}\n"
         "                         {tab} {up} {down} {left} {right} {home} {end} {ins} {del}\n"
         "                         {pgup} {pgdn} {f1}..{f12}, {wait S} to let S seconds pass,\n"
         "                         {{ for \"{\"; line ends are ignored\n"
         "  --keys-file FILE       the same keys read from a file\n"
         "  --screenshot FILE.png  write the screen at the end as a 640 x 350 picture\n"
         "  --screen-text FILE     write the screen at the end as 25 lines of text\n"
         "  --tones FILE           write every tone queued, one a line: tone FREQ TICKS | rest TICKS\n"
         "\n"
         "  -h, --help             show this help and exit\n"
         "  --version              show the version and exit\n"
         "\n"
         "The run ends when the program ends or, headless, at the first key read after\n"
         "the last key. Exit status: 0 a normal end, 1 an error of the program or no\n"
         "display, 2 bad options or a bad key script.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  // Holds names after "-h" has become "--help" and any "=value" has been cut off, so "--scale=2
  // --scale 3" counts as given twice, and so does "-h --help".
  std::set<std::string> seen;
  // These two sets collect names until the whole line is read, as --headless may come after the
  // options it rules out or allows. Options put in neither, such as --no-sound and --printer, are
  // accepted in both modes.
  std::set<std::string> windowOnly;
  std::set<std::string> headlessOnly;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i] == "-h" ? "--help" : args[i];
    std::optional<std::string> inlineValue;
    if (name.rfind("--", 0) == 0) {
      // Only the first "=" splits, so "--keys=a=b" gives the value "a=b".
      if (const size_t eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
    }
    // Takes the value after "=" if there is one, even an empty one; otherwise it takes the next
    // argument and moves i past it, so the loop does not read that as an option. The next argument
    // is taken whatever it looks like: "--keys --headless" types the text "--headless".
    const auto value = [&](std::string& out) {
      if (inlineValue) {
        out = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // A switch is turned on by its name alone; "--fullscreen=true" is an error here, unlike in the
    // settings file.
    const auto flag = [&](bool& out) {
      if (inlineValue) {
        error = name + " takes no value";
        return false;
      }
      out = true;
      return true;
    };
    // Like value, but refuses empty text, so an option such as "--tones=" cannot pass without a
    // file name.
    const auto text = [&](std::optional<std::string>& out) {
      std::string v;
      if (!value(v)) return false;
      if (v.empty()) {
        error = name + " needs a value";
        return false;
      }
      out = v;
      return true;
    };

    // Values have been skipped by now, so what lacks the two dashes is a stray word or an unknown
    // short option.
    if (name.rfind("--", 0) != 0) {
      error = "unexpected argument '" + name + "' (the program takes no arguments; see --help)";
      return false;
    }
    if (!seen.insert(name).second) {
      error = name + " is given twice";
      return false;
    }
    bool ok = true;
    if (name == "--help") {
      ok = flag(o.help);
    } else if (name == "--version") {
      ok = flag(o.version);
    } else if (name == "--fullscreen") {
      ok = flag(o.fullscreen);
      windowOnly.insert(name);
    } else if (name == "--integer-scaling") {
      ok = flag(o.integerScaling);
      windowOnly.insert(name);
    } else if (name == "--no-sound") {
      ok = flag(o.noSound);
    } else if (name == "--scale") {
      std::string v;
      ok = value(v);
      if (ok) {
        int n = 0;
        // Both the range and the end of the text are checked: 0 and 17 fail the first, "2.5" and
        // "3x" the second. The scale in o changes only after both pass.
        const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
        if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 1 || n > kMaxScale) {
          error = "--scale needs a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" + v + "'";
          return false;
        }
        o.scale = n;
      }
      windowOnly.insert(name);
    } else if (name == "--volume") {
      std::string v;
      ok = value(v);
      int n = 0;
      // Testing ok first keeps the "needs a value" message from being overwritten when the value
      // is missing.
      if (ok && !WholeNumber(v, 0, kMaxVolume, n)) {
        error = "--volume needs a whole number from 0 to " + std::to_string(kMaxVolume) + ", not '" + v + "'";
        return false;
      }
      if (ok) o.volume = n;
      windowOnly.insert(name);
    } else if (name == "--printer") {
      ok = text(o.printer);
    } else if (name == "--headless") {
      ok = flag(o.headless);
    } else if (name == "--clock") {
      std::string v;
      ok = value(v);
      if (ok && !ParseClock(v, o.clockSeconds)) {
        error = "--clock needs a time of day HH:MM:SS or HH:MM:SS.hh, such as 23:59:58.50, not '" + v + "'";
        return false;
      }
      headlessOnly.insert(name);
    } else if (name == "--keys") {
      std::string v;
      ok = value(v);
      // Empty text is allowed here and still counts as given, so it clashes with --keys-file
      // below. When the value is missing, the check at the end of the loop ends the parse.
      o.keys = v;
      headlessOnly.insert(name);
    } else if (name == "--keys-file") {
      ok = text(o.keysFile);
      headlessOnly.insert(name);
    } else if (name == "--screenshot") {
      ok = text(o.screenshot);
      headlessOnly.insert(name);
    } else if (name == "--screen-text") {
      ok = text(o.screenText);
      headlessOnly.insert(name);
    } else if (name == "--tones") {
      ok = text(o.tones);
      headlessOnly.insert(name);
    } else {
      error = "unknown option " + name + " (see --help)";
      return false;
    }
    // Whichever helper failed has already filled in error.
    if (!ok) return false;
  }
  // Help and version skip the checks on combinations, so "--help --headless --scale 2" succeeds.
  // Errors found inside the loop still win, even when --help came first.
  if (o.help || o.version) return true;
  if (o.keys && o.keysFile) {
    error = "--keys and --keys-file cannot be used together";
    return false;
  }
  if (o.headless && !windowOnly.empty()) {
    // The set is sorted, so the message names the first in alphabetical order, not the first
    // typed: "--scale 2 --fullscreen --headless" complains of --fullscreen.
    error = *windowOnly.begin() + " is for the window and cannot be used with --headless";
    return false;
  }
  if (!o.headless && !headlessOnly.empty()) {
    error = *headlessOnly.begin() + " needs --headless";
    return false;
  }
  return true;
}

}  // namespace platform
