/*
 * Turns error numbers into exceptions whose text carries both message and number: Raise(5) throws
 * "Illegal function call (error 5)", and an unlisted number such as 99 gives "Unprintable error
 * (error 99)".
 */
#include "runtime/error.h"

namespace runtime {

const char* ErrorText(int number) {
  switch (number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kTypeMismatch: return "Type mismatch";
    case kDeviceTimeout: return "Device timeout";
    case kDeviceFault: return "Device fault";
    case kOutOfPaper: return "Out of paper";
    case kDeviceIOError: return "Device I/O error";
    case kDeviceUnavailable: return "Device unavailable";
    default: return "Unprintable error";
  }
}

Error::Error(int number)
    : std::runtime_error(std::string(ErrorText(number)) + " (error " + std::to_string(number) + ")"), number_(number) {}

void Raise(int number) { throw Error(number); }

}  // namespace runtime
