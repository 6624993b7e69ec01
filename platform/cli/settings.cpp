/*
 * Turns the settings file into options by rebuilding each line as command-line arguments, so that
 * ParseOptions judges a value the same way in both places. WindowOptions finds the file, has
 * ReadSettings apply it line by line, then parses the real arguments over the result. Reading
 * stops at the first bad line, with the lines before it already applied.
 */
#include "platform/cli/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/output_file.h"
#include "platform/shown_text.h"

namespace platform {

namespace {

constexpr size_t kMaxSettingsBytes = 64 << 10;  // 64 KB: a few hundred lines and comments

// An unset or empty HOME falls back to the user database; the result is empty when that has no
// folder either.
std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// Dropping '\r' lets files with CRLF line ends read the same.
std::string Trim(const std::string& s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  size_t begin = 0, end = s.size();
  while (begin < end && blank(s[begin])) ++begin;
  while (end > begin && blank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

std::optional<bool> Switch(std::string v) {
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
  if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
  if (v == "false" || v == "no" || v == "off" || v == "0") return false;
  return std::nullopt;
}

// One "name = value" line of a known name into `o`; false with the reason.
bool Setting(const std::string& name, std::string value, Options& o, std::string& error) {
  std::vector<std::string> args;
  bool flag = false;
  // The result can be ignored: ReadSettings has already turned away unknown names, and only the
  // flag is wanted here.
  IsSetting(name, flag);
  if (flag) {
    const std::optional<bool> on = Switch(value);
    if (!on) {
      error = name + " takes true or false, not '" + ShownText(value) + "'";
      return false;
    }
    // False passes no argument, which leaves the option as it was in `o`.
    if (!*on) return true;
    args = {"--" + name};
  } else {
    // No shell expands "~" here. Only the "~" is cut, so with home /home/me "~/out" becomes
    // /home/me/out.
    if (name == "printer" && value.rfind("~/", 0) == 0) value = Home() + value.substr(1);
    args = {"--" + name, value};
  }
  if (ParseOptions(args, o, error)) return true;
  if (error.rfind("--", 0) == 0) error.erase(0, 2);  // the parser names the option
  return false;
}

}  // namespace

std::string SettingsPath() {
  std::string dir;
  // A relative XDG_CONFIG_HOME is ignored, and the home folder is used instead.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    dir = config;
  } else if (const std::string home = Home(); !home.empty()) {
    dir = home + "/.config";
  } else {
    return {};
  }
  return dir + "/kavelin/kavelin.conf";
}

std::string ShownPath(const std::string& path) {
  const std::string home = Home();
  // The added slash keeps /home/me from matching /home/me2.
  if (home.empty() || home == "/" || path.rfind(home + "/", 0) != 0) return path;
  return "~" + path.substr(home.size());
}

bool ReadSettings(const std::string& path, Options& options, std::string& error, std::chrono::milliseconds timeout) {
  // Only a missing file or folder counts as no settings; other failures go on to the reader, which
  // reports them.
  if (access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  std::string text;
  switch (ReadInputFile(path, kMaxSettingsBytes, text, error, timeout)) {
    case ReadOutcome::kRead: break;
    case ReadOutcome::kTooLong:
      error = ShownPath(path) + ": longer than the limit of " + std::to_string(kMaxSettingsBytes) +
              " bytes (64 KB) for a settings file";
      return false;
    case ReadOutcome::kFailed: error = ShownPath(path) + ": cannot read: " + error; return false;
  }

  // Maps each name to the line that first set it, which the message for a duplicate quotes.
  std::map<std::string, int> seenOn;
  int number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    // After a last line without '\n' this passes the end of the text and stops the loop.
    pos = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::string reason;
    // The first '=' splits the line, so a value may contain more of them.
    const size_t eq = line.find('=');
    const std::string name = Trim(line.substr(0, eq));
    if (eq == std::string::npos || name.empty()) {
      reason = "expected \"name = value\", not \"" + ShownText(line) + "\"";
    } else if (bool flag = false; !IsSetting(name, flag)) {
      reason = "unknown setting \"" + ShownText(name) + "\"";
    } else if (const auto [at, fresh] = seenOn.emplace(name, number); !fresh) {
      reason = "\"" + name + "\" is set twice (first on line " + std::to_string(at->second) + ")";
    } else if (Setting(name, Trim(line.substr(eq + 1)), options, reason)) {
      continue;
    }
    error = ShownPath(path) + ", line " + std::to_string(number) + ": " + reason;
    return false;
  }
  return true;
}

bool WindowOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  // Filled apart from `options`, so the caller's options stay untouched when either step fails.
  Options merged;
  if (const std::string path = SettingsPath(); !path.empty() && !ReadSettings(path, merged, error)) return false;
  if (!ParseOptions(args, merged, error)) return false;
  options = merged;
  return true;
}

}  // namespace platform
