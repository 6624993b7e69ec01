// Numbered run-time errors, and the way the program ends.
#pragma once

#include <stdexcept>
#include <string>

namespace runtime {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kTypeMismatch = 13,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kDeviceIOError = 57,
  kDeviceUnavailable = 68,
};

// Text of an error number ("Illegal function call" for 5); "Unprintable error" for others.
const char* ErrorText(int number);

// A run-time error of the program: its number and text.
class Error : public std::runtime_error {
 public:
  explicit Error(int number);
  int number() const { return number_; }

 private:
  int number_;
};

[[noreturn]] void Raise(int number);

// Thrown to return to the operating system: one of the program's own exits, the
// window being closed, a headless run whose keys have run out, or a signal asking
// the program to end. Not an Error, so no error trap catches it.
struct ProgramEnd {
  enum class Reason { kExit, kWindowClosed, kKeysExhausted, kStopped };
  Reason reason = Reason::kExit;
};

}  // namespace runtime
