// Key scripts of headless runs: each character is a key as typed; {enter} {esc}
// {bs} {tab} {up} {down} {left} {right} {home} {end} {ins} {del} {pgup} {pgdn}
// {f1}..{f12} name special keys; {wait S} lets S seconds pass; {{ is a "{".
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A keystroke in PC form, one character or "\0" and a scan code, held in place
// so that a long script costs a few bytes a key. Empty: no keystroke.
class Keystroke {
 public:
  Keystroke() = default;
  explicit Keystroke(char code) : bytes_{code, 0}, size_(1) {}
  static Keystroke Extended(uint8_t scan) {
    Keystroke k;
    k.bytes_[1] = static_cast<char>(scan);
    k.size_ = 2;
    return k;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  std::string_view view() const { return {bytes_, size_}; }
  operator std::string() const { return std::string(view()); }
  friend bool operator==(const Keystroke& k, std::string_view s) { return k.view() == s; }

 private:
  char bytes_[2] = {};
  uint8_t size_ = 0;
};

struct ScriptStep {
  Keystroke key;           // the keystroke; empty for a wait
  double waitSeconds = 0;  // when key is empty: time to let pass
};

class KeyScriptError : public std::runtime_error {
 public:
  KeyScriptError(size_t position, const std::string& message);
  size_t position;  // 0-based offset in the script
};

// Throws KeyScriptError on a malformed script.
std::vector<ScriptStep> ParseKeyScript(const std::string& script);

// Where a byte offset of a script is, for a message: "column C", or "line L,
// column C" in a script of several lines, counting characters.
std::string ScriptPlace(const std::string& script, size_t offset);

}  // namespace platform
