// Key scripts: characters typed as they are, special keys by name in braces,
// {wait S} for time passing, {{ for a brace. Line ends in a script are ignored,
// so a long script can be split over the lines of a file.
#include "platform/pc/keyscript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "platform/pc/unicode.h"
#include "platform/shown_text.h"

namespace platform {

namespace {

constexpr double kMaxWaitSeconds = 86400;  // one day of the clock

// Names are in lower case because the parser lowers the script's spelling before comparing. A code
// of 0 makes the parser use scan instead: "up" becomes a zero byte followed by 72.
struct NamedKey {
  std::string_view name;
  char code;  // an ordinary key's code, or 0 for an extended key
  uint8_t scan;
};

// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {"enter", 13, 0},  {"esc", 27, 0},    {"bs", 8, 0},      {"tab", 9, 0},
    {"up", 0, 72},     {"down", 0, 80},   {"left", 0, 75},   {"right", 0, 77},
    {"home", 0, 71},   {"end", 0, 79},    {"ins", 0, 82},    {"del", 0, 83},
    {"pgup", 0, 73},   {"pgdn", 0, 81},   {"f1", 0, 59},     {"f2", 0, 60},
    {"f3", 0, 61},     {"f4", 0, 62},     {"f5", 0, 63},     {"f6", 0, 64},
    {"f7", 0, 65},     {"f8", 0, 66},     {"f9", 0, 67},     {"f10", 0, 68},
    {"f11", 0, 133},   {"f12", 0, 134},
};
// clang-format on

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A decimal number of seconds: digits with an optional fraction.
bool ParseSeconds(std::string_view text, double& seconds) {
  if (text.empty()) return false;
  size_t digits = 0;
  bool point = false;
  // The characters are checked first because from_chars alone would also take a minus sign, an
  // exponent, "inf" or "nan".
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  // Refuses a lone "."; "5." and ".5" both pass.
  if (digits == 0) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

ScriptStep Key(char code) { return ScriptStep{Keystroke(code), 0}; }

}  // namespace

KeyScriptError::KeyScriptError(size_t pos, const std::string& message) : std::runtime_error(message), position(pos) {}

// Each pass handles one key, wait or line end, and either moves pos past it or throws with the
// byte offset where it began. An error gives no partial list.
std::vector<ScriptStep> ParseKeyScript(const std::string& script) {
  std::vector<ScriptStep> steps;
  steps.reserve(script.size());  // at most a step a byte
  size_t pos = 0;
  while (pos < script.size()) {
    const char c = script[pos];
    // Line ends are skipped only between keys; one inside braces stays in the name, which then
    // matches nothing.
    if (c == '\n' || c == '\r') {
      ++pos;
      continue;
    }
    if (c == '{') {
      // This comes before the search for a name, so {{enter} types the characters of "{enter}". A
      // lone "}" is an ordinary character.
      if (pos + 1 < script.size() && script[pos + 1] == '{') {
        steps.push_back(Key('{'));
        pos += 2;
        continue;
      }
      const size_t close = script.find('}', pos + 1);
      const size_t brace = script.find('{', pos + 1);
      // A second brace before the closing one means the first was left open: {up{down} is reported
      // at its first brace. With no second brace, npos compares greater than close.
      if (close == std::string::npos || brace < close) {
        throw KeyScriptError(pos, "\"{\" without a closing \"}\" (write {{ for the key \"{\")");
      }
      const std::string_view inside = std::string_view(script).substr(pos + 1, close - pos - 1);
      const std::string name = Lower(inside);
      // A bare {wait} enters here too, so it gets the message about seconds; {waiter} falls
      // through to the unknown key error.
      if (name.rfind("wait", 0) == 0 && (name.size() == 4 || name[4] == ' ')) {
        std::string_view arg = std::string_view(inside).substr(4);
        while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
        while (!arg.empty() && arg.back() == ' ') arg.remove_suffix(1);
        double seconds = 0;
        if (!ParseSeconds(arg, seconds)) {
          throw KeyScriptError(pos, "{wait S} needs a number of seconds, such as {wait 2} or {wait 0.5}");
        }
        if (seconds > kMaxWaitSeconds) throw KeyScriptError(pos, "{wait S} is limited to 86400 seconds");
        // The empty keystroke is what marks a wait, even for {wait 0}.
        steps.push_back(ScriptStep{Keystroke(), seconds});
      } else {
        const auto* key = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                       [&](const NamedKey& k) { return k.name == name; });
        if (key == std::end(kNamedKeys)) {
          throw KeyScriptError(pos, "unknown key {" + ShownText(inside) + "}");
        }
        steps.push_back(key->code != 0 ? Key(key->code) : ScriptStep{Keystroke::Extended(key->scan), 0});
      }
      pos = close + 1;
      continue;
    }
    char32_t ch = 0;
    size_t length = 0;
    if (!DecodeUtf8(script, pos, ch, length)) throw KeyScriptError(pos, "not valid UTF-8");
    if (ch == '\t') {
      steps.push_back(Key('\t'));
    } else if (ch < 32 || ch == 127) {
      throw KeyScriptError(pos, "control character in the script (name special keys, such as {enter})");
    } else {
      // Codes above 127 keep their byte value through the cast to char: "é" is 130 in code page
      // 437.
      const int code = Cp437FromUnicode(ch);
      if (code < 0) throw KeyScriptError(pos, "this character cannot be typed: code page 437 has no key for it");
      steps.push_back(Key(static_cast<char>(code)));
    }
    // length is the character's size in bytes, so pos stays on a character boundary.
    pos += length;
  }
  return steps;
}

// An offset past the end gives the place just after the last character.
std::string ScriptPlace(const std::string& script, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < script.size(); ++i) {
    const auto byte = static_cast<unsigned char>(script[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      // UTF-8 continuation bytes (binary 10xxxxxx) do not count: in "é{x}" the brace is at offset
      // 2 but in column 2, not 3.
      ++column;
    }
  }
  return line > 1 || script.find('\n') != std::string::npos
             ? "line " + std::to_string(line) + ", column " + std::to_string(column)
             : "column " + std::to_string(column);
}

}  // namespace platform
