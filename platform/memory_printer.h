// A printer port in memory: keeps the bytes, and fails with failError once
// failAfter bytes have been taken (or at Open when openError is not 0). The
// page's headless runs and the tests print to it.
#pragma once

#include <string>
#include <string_view>

#include "platform/machine.h"

namespace platform {

class MemoryPrinter : public PrinterPort {
 public:
  void Open() override;
  void Write(std::string_view bytes) override;

  std::string bytes;
  int openError = 0;
  long failAfter = -1;  // -1: never
  int failError = 0;
};

}  // namespace platform
