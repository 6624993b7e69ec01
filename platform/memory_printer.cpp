/*
 * Collects printed bytes in a string and raises preset errors.
 */
#include "platform/memory_printer.h"

#include "runtime/error.h"

namespace platform {

void MemoryPrinter::Open() {
  if (openError != 0) runtime::Raise(openError);
}

void MemoryPrinter::Write(std::string_view data) {
  for (char c : data) {
    // Tested before each byte: with failAfter 3, writing "abcd" keeps "abc", then raises.
    if (failAfter >= 0 && static_cast<long>(bytes.size()) >= failAfter) runtime::Raise(failError);
    bytes.push_back(c);
  }
}

}  // namespace platform
