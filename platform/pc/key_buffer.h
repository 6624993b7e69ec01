// The PC's keyboard buffer: keystrokes in PC form wait here until the program
// reads them, about fifteen of them, as in the BIOS's buffer.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace platform {

class KeyBuffer {
 public:
  static constexpr size_t kCapacity = 15;
  // A key typed into a full buffer is lost, as on a PC.
  void Push(std::string key) {
    if (keys_.size() < kCapacity) keys_.push_back(std::move(key));
  }
  std::string Pop() {
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  bool Empty() const { return keys_.empty(); }
  void Clear() { keys_.clear(); }

 private:
  std::deque<std::string> keys_;
};

}  // namespace platform
