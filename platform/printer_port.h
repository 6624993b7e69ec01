// The printer port: where the printer channel's raw bytes go.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Both throw runtime::Error with a printer error number on failure.
  virtual void Open() = 0;
  virtual void Write(std::string_view bytes) = 0;
  // Called when the program ends: hand over whatever is pending.
  virtual void Close() {}
};

// The port in use; null means there is no printer (error 68, "Device unavailable").
void SetPrinter(PrinterPort* port);
PrinterPort* Printer();

// A port in memory, for tests: keeps the bytes, and fails with failError once
// failAfter bytes have been taken (or at Open when openError is not 0).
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
