// Printer ports of the real machine: a file or device that takes the raw byte
// stream, and the system's print spooler.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/printer.h"

namespace platform {

// The raw bytes appended to a file or written to a device such as /dev/usb/lp0.
// Errors: cannot open 68; no space 27; an I/O error 25; no data taken for the
// timeout 24; anything else 57.
class FilePrinter : public PrinterPort {
 public:
  explicit FilePrinter(std::string path, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  void Open() override;
  void Write(std::string_view bytes) override;
  void Close() override;

 private:
  std::string path_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
};

// The print spooler's default destination, through `lp`. Each page, ended by the
// program's form feed, goes as one plain-text job; a page still pending when the
// program ends goes at Close. Without `lp` or a default destination, Open fails
// with 68, as a PC without a printer does; a refused job fails with 57.
class SpoolerPrinter : public PrinterPort {
 public:
  // searchPath: where to look for lp and lpstat, as in PATH (default: PATH).
  explicit SpoolerPrinter(std::string searchPath = DefaultSearchPath(),
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

  void Open() override;
  void Write(std::string_view bytes) override;
  void Close() override;

  static std::string DefaultSearchPath();

 private:
  void Submit();

  std::string searchPath_;
  std::chrono::milliseconds timeout_;
  std::string lp_;       // lp's full path once a destination is known
  std::string page_;     // the page being printed, as UTF-8 text
  bool afterFeed_ = false;  // the line end right after a form feed belongs to it
};

}  // namespace platform
