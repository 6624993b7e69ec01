/*
 * Describes the command line as one table, which serves the parser, the lists in --help and the
 * check of settings names. ParseOptions takes an argument through fixed steps: split off the
 * value, refuse a repeat, look the name up, settle the value by the option's kind, and let the
 * option's own setter store it. Rules between options wait until the arguments are read, so their
 * order does not matter there. A failed parse leaves one message in error, and the Options may by
 * then be partly filled.
 */
#include "platform/cli/options.h"
#include "platform/pc/clock_text.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

#include "platform/cli/kept_session.h"
#include "platform/cli/settings.h"
#include "platform/shown_text.h"

namespace platform {

namespace {

// Both upper bounds feed the range checks and the error messages; the help texts below spell 16
// and 100 out and have to be changed with them.
constexpr int kMaxScale = 16;
constexpr int kMaxVolume = 100;

// A whole number from low to high, the whole of text.
bool WholeNumber(const std::string& text, int low, int high, int& n) {
  // from_chars takes no leading space or plus sign and reports overflow. The pointer test refuses
  // "3x", where parsing stops after the 3, and the range test refuses 17 for a scale. n may hold
  // the number out of range when the answer is false.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && n >= low && n <= high;
}

// kText: a value that cannot be empty; kOptional: a value given with "=" or as
// the next argument when that is not an option.
enum class Kind { kFlag, kValue, kText, kOptional };
// Where an option may be used. The names met with kWindow or kHeadless are gathered while parsing
// and checked against --headless at the end.
enum class Use { kAny, kWindow, kHeadless };
// The heading an option is listed under in --help, which is separate from where it may be used:
// --no-sound is listed with the window but allowed with --headless too. The order of the headings
// comes from UsageText.
enum class Section { kWindow, kPrinter, kHeadless, kRecord, kKeep, kGeneral };

// How an option appears in --help: its form, and its lines of explanation.
struct Form {
  std::string_view shown;
  std::string_view help;  // lines separated by '\n'
};

// One option: its name, where it may be used, whether the settings file may hold
// it, how --help shows it, and what it sets. set() takes "" for a flag and names
// the problem in error when the value is not usable.
struct Option {
  std::string_view name;
  Kind kind;
  Use use;
  Section section;
  // False keeps an option out of the settings file, because IsSetting then refuses its name.
  bool setting;
  // An option with one form leaves the second empty, and Listed skips a form whose shown is empty.
  Form forms[2];
  // A plain function pointer, so the lambdas in the table cannot capture. Those for flags return
  // the assignment itself, which is true and counts as success.
  bool (*set)(Options& o, const std::string& value, std::string& error);
};

// clang-format off
const Option kOptions[] = {
    {"--fullscreen", Kind::kFlag, Use::kWindow, Section::kWindow, true,
     {{"--fullscreen", "start in desktop full screen (Alt+Enter toggles it)"}},
     [](Options& o, const std::string&, std::string&) { return o.fullscreen = true; }},
    {"--scale", Kind::kValue, Use::kWindow, Section::kWindow, true,
     {{"--scale N", "window N times the base size of 640 x 480 (1 to 16)"}},
     [](Options& o, const std::string& v, std::string& error) {
       int n = 0;
       if (!WholeNumber(v, 1, kMaxScale, n)) {
         error = "--scale needs a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" +
                 ShownText(v) + "'";
         return false;
       }
       o.scale = n;
       return true;
     }},
    {"--integer-scaling", Kind::kFlag, Use::kWindow, Section::kWindow, true,
     {{"--integer-scaling", "whole multiples of the screen's pixels only, letterboxed"}},
     [](Options& o, const std::string&, std::string&) { return o.integerScaling = true; }},
    {"--no-sound", Kind::kFlag, Use::kAny, Section::kWindow, true,
     {{"--no-sound", "no sound device; the timing stays the same"}},
     [](Options& o, const std::string&, std::string&) { return o.noSound = true; }},
    {"--volume", Kind::kValue, Use::kWindow, Section::kWindow, true,
     {{"--volume N", "the sound's level, 0 to 100 (default 50)"}},
     [](Options& o, const std::string& v, std::string& error) {
       int n = 0;
       if (!WholeNumber(v, 0, kMaxVolume, n)) {
         error = "--volume needs a whole number from 0 to " + std::to_string(kMaxVolume) + ", not '" +
                 ShownText(v) + "'";
         return false;
       }
       o.volume = n;
       return true;
     }},
    {"--printer", Kind::kText, Use::kAny, Section::kPrinter, true,
     {{"--printer PATH",
       "append the printer's bytes to a file or device\n"
       "(default: the print spooler's default destination, via lp);\n"
       "--printer chart.txt keeps the charts as plain text with CRLF\n"
       "line ends and a form feed after each, ready for lp later"},
      {"--printer DIR/",
       "write each chart to a new file kavelin-chart-YYYYMMDD-HHMMSS.txt\n"
       "in an existing folder"}},
     [](Options& o, const std::string& v, std::string&) {
       o.printer = v;
       return true;
     }},
    {"--headless", Kind::kFlag, Use::kAny, Section::kHeadless, false,
     {{"--headless", "run without a window"}},
     [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
    {"--clock", Kind::kValue, Use::kHeadless, Section::kHeadless, false,
     {{"--clock HH:MM:SS[.hh]", "time of day at the start (default 12:00:00.00)"}},
     [](Options& o, const std::string& v, std::string& error) {
       // Only the number is stored, with no trace that the option was given; ParseOptions
       // therefore looks for --clock among the names it has seen.
       if (ParseClock(v, o.clockSeconds)) return true;
       error = "--clock needs a time of day HH:MM:SS or HH:MM:SS.hh, such as 23:59:58.50, not '" +
               ShownText(v) + "'";
       return false;
     }},
    {"--keys", Kind::kValue, Use::kHeadless, Section::kHeadless, false,
     {{"--keys TEXT",
       "keys to type: characters as they are, {enter} {esc} {bs}\n"
       "{tab} {up} {down} {left} {right} {home} {end} {ins} {del}\n"
       "{pgup} {pgdn} {f1}..{f12}, {wait S} to let S seconds pass,\n"
       "{{ for \"{\"; line ends are ignored"}},
     [](Options& o, const std::string& v, std::string&) {
       // An empty text is accepted and still counts as given: it is a script without keys, and
       // --keys-file beside it is refused.
       o.keys = v;
       return true;
     }},
    {"--keys-file", Kind::kText, Use::kHeadless, Section::kHeadless, false,
     {{"--keys-file FILE", "the same keys read from a file"}},
     [](Options& o, const std::string& v, std::string&) {
       o.keysFile = v;
       return true;
     }},
    {"--screenshot", Kind::kText, Use::kHeadless, Section::kHeadless, false,
     {{"--screenshot FILE.png", "write the screen at the end as a 640 x 350 picture"}},
     [](Options& o, const std::string& v, std::string&) {
       o.screenshot = v;
       return true;
     }},
    {"--screen-text", Kind::kText, Use::kHeadless, Section::kHeadless, false,
     {{"--screen-text FILE", "write the screen at the end as 25 lines of text"}},
     [](Options& o, const std::string& v, std::string&) {
       o.screenText = v;
       return true;
     }},
    {"--tones", Kind::kText, Use::kHeadless, Section::kHeadless, false,
     {{"--tones FILE", "write every tone queued, one a line: tone FREQ TICKS | rest TICKS"}},
     [](Options& o, const std::string& v, std::string&) {
       o.tones = v;
       return true;
     }},
    {"--record", Kind::kText, Use::kAny, Section::kRecord, false,
     {{"--record FILE", "write down the game as it is played, to replay it"}},
     [](Options& o, const std::string& v, std::string&) {
       o.record = v;
       return true;
     }},
    {"--replay", Kind::kText, Use::kAny, Section::kRecord, false,
     {{"--replay FILE",
       "play a recorded game again: in the window at its own pace\n"
       "(a key ends it), or with --headless at once, writing the outputs"}},
     [](Options& o, const std::string& v, std::string&) {
       o.replay = v;
       return true;
     }},
    {"--continue", Kind::kOptional, Use::kAny, Section::kKeep, false,
     {{"--continue", "go on with the game kept last"},
      {"--continue FILE",
       "go on with the game recorded in FILE (--record, or a kept one):\n"
       "it is replayed at once and then played on, in the window or\n"
       "with --headless and more keys"}},
     [](Options& o, const std::string& v, std::string&) {
       // Both forms ask to continue; without a value continueFrom stays unset, and KeptSession
       // then takes the kept game modified last.
       o.continueGame = true;
       if (!v.empty()) o.continueFrom = v;
       return true;
     }},
    {"--help", Kind::kFlag, Use::kAny, Section::kGeneral, false,
     {{"-h, --help", "show this help and exit"}},
     [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"--version", Kind::kFlag, Use::kAny, Section::kGeneral, false,
     {{"--version", "show the version and exit"}},
     [](Options& o, const std::string&, std::string&) { return o.version = true; }},
};
// clang-format on

const Option* Find(std::string_view name) {
  // Names match in full, dashes included and without abbreviations. The pointer goes into the
  // table, which lasts as long as the program.
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The options of one section, as "  FORM   HELP" with the help's further lines
// under its first.
std::string Listed(Section section) {
  constexpr size_t kFormWidth = 23;  // the form and at least two spaces
  std::string text;
  for (const Option& option : kOptions) {
    if (option.section != section) continue;
    for (const Form& form : option.forms) {
      if (form.shown.empty()) continue;
      std::string left(form.shown);
      // "--scale N" has 9 characters and is padded to 23; a form of 22 or more would widen its
      // first line to keep two spaces before the help.
      left.resize(std::max(kFormWidth, left.size() + 2), ' ');
      // For a help of "ab", a line end and "cd", 5 characters long, pos goes 0, 3, 6 and the loop
      // ends past the size. Because of <=, an empty help would still print its form on a line.
      for (size_t pos = 0; pos <= form.help.size();) {
        size_t end = form.help.find('\n', pos);
        if (end == std::string_view::npos) end = form.help.size();
        text += "  " + left;
        text += form.help.substr(pos, end - pos);
        text += "\n";
        left.assign(kFormWidth, ' ');
        pos = end + 1;
      }
    }
  }
  return text;
}

}  // namespace

// The kept folder is worked out from the environment at the call, so the help shows where this
// user's games go. Only the option lists follow the table: the key lists and the exit statuses are
// text to be changed by hand along with the behaviour they describe.
std::string UsageText() {
  return "Usage: kavelin [OPTION]...\n"
         "A turn-based 3-D space war. Without options it opens a window.\n"
         "\n"
         "Window:\n" +
         Listed(Section::kWindow) +
         "\n"
         "Settings file: " +
         ShownPath(SettingsPath()) +
         "\n"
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
         "Printer:\n" +
         Listed(Section::kPrinter) +
         "\n"
         "Headless (no window; the clock is virtual and the keys are scripted):\n" +
         Listed(Section::kHeadless) +
         "\n"
         "Record and replay (window or headless):\n" +
         Listed(Section::kRecord) +
         "\n"
         "Keeping and continuing: a window closed, or a signal, in the middle of a game\n"
         "(from the ready question on) keeps the game, as a recording, in\n"
         "  " +
         ShownPath(KeptFolder()) +
         "/session.rec\n"
         "and one line says so; the game's own end removes it.\n" +
         Listed(Section::kKeep) + "\n" + Listed(Section::kGeneral) +
         "\n"
         "The run ends when the program ends or, headless, at the first key read after\n"
         "the last key. Exit status: 0 a normal end, 1 an error of the program or no\n"
         "display or a replay out of step, 2 bad options, a bad key script, a bad settings\n"
         "file or a recording that cannot be replayed.\n";
}

// Takes the name without dashes, as the settings file writes it: "scale" is looked up as --scale.
// flag is set only when the answer is true, and tells an on-or-off setting from one with a value
// of its own.
bool IsSetting(const std::string& name, bool& flag) {
  const Option* option = Find("--" + name);
  if (!option || !option->setting) return false;
  flag = option->kind == Kind::kFlag;
  return true;
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  std::set<std::string> seen;
  std::set<std::string> windowOnly;
  std::set<std::string> headlessOnly;
  for (size_t i = 0; i < args.size(); ++i) {
    // -h is turned into --help before the check for repeats, so "-h --help" is refused as given
    // twice.
    std::string name = args[i] == "-h" ? "--help" : args[i];
    std::optional<std::string> inlineValue;
    if (name.rfind("--", 0) == 0) {
      if (const size_t eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
    }
    if (name.rfind("--", 0) != 0) {
      error = "unexpected argument '" + ShownText(name) + "' (the program takes no arguments; see --help)";
      return false;
    }
    // The value is already split off, so "--scale=2 --scale 3" is caught. An unknown name fails
    // below at its first use, so a name reported here is one from the table.
    if (!seen.insert(name).second) {
      error = name + " is given twice";
      return false;
    }
    const Option* option = Find(name);
    if (!option) {
      error = "unknown option " + ShownText(name) + " (see --help)";
      return false;
    }
    std::string value;
    if (option->kind == Kind::kFlag) {
      if (inlineValue) {
        error = name + " takes no value";
        return false;
      }
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (option->kind == Kind::kOptional) {
      // A next argument beginning with "-" is left to be read as an option: "--continue
      // --no-sound" goes on with the kept game. A file whose name begins so needs the form with
      // "=".
      if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0) value = args[++i];
    } else if (i + 1 < args.size()) {
      // Taken whatever it looks like: "--volume -5" reaches the range check, and "--keys
      // --headless" makes --headless the text to type.
      value = args[++i];
    } else {
      error = name + " needs a value";
      return false;
    }
    // kValue is left out, so an empty value goes on to the setter: --keys accepts it and --scale
    // refuses it.
    if ((option->kind == Kind::kText || (option->kind == Kind::kOptional && inlineValue)) && value.empty()) {
      error = name + " needs a value";
      return false;
    }
    if (!option->set(o, value, error)) return false;
    if (option->use == Use::kWindow) windowOnly.insert(name);
    if (option->use == Use::kHeadless) headlessOnly.insert(name);
  }
  // Help and version win over the combination rules below, but not over an error met in the loop,
  // which has read every argument by now.
  if (o.help || o.version) return true;
  if (o.record && o.replay) {
    error = "--record and --replay cannot be used together";
    return false;
  }
  if (o.replay) {
    for (const auto& [given, what] : {std::pair{o.keys.has_value(), "--keys"},
                                      {o.keysFile.has_value(), "--keys-file"},
                                      {seen.count("--clock") > 0, "--clock"}}) {
      if (!given) continue;
      error = std::string(what) + " cannot be used with --replay, which plays the recorded keys and clock";
      return false;
    }
  }
  // --keys is not refused here, unlike with --replay, since a continued game is played on; nor is
  // --record, which then holds the game from its start.
  if (o.continueGame) {
    for (const auto& [given, what] :
         {std::pair{o.replay.has_value(), "--replay"}, {seen.count("--clock") > 0, "--clock"}}) {
      if (!given) continue;
      error = std::string(what) + " cannot be used with --continue, which goes on from the recorded clock";
      return false;
    }
    // KeptSession counts on this: in a headless run the recording is a named one, so refusing it
    // ends the run and does not start a new game in its place.
    if (o.headless && !o.continueFrom) {
      error = "--continue needs a FILE with --headless, which never reads the kept game";
      return false;
    }
  }
  if (o.keys && o.keysFile) {
    error = "--keys and --keys-file cannot be used together";
    return false;
  }
  // The set is sorted, so the message names the first by alphabet: "--volume 5 --scale 2
  // --headless" is refused for --scale.
  if (o.headless && !windowOnly.empty()) {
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
