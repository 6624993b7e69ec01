// Printer ports of the real machine: a file or device that takes the raw byte
// stream, and the system's print spooler.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace platform {

// The waits of a port end at once when the window is closed or a signal asks
// the program to end (runtime::ProgramEnd); what was written stays written.

// The raw bytes appended to a file or written to a device such as /dev/usb/lp0.
// Errors: cannot open 68; no space 27; an I/O error 25; no data taken for the
// timeout 24; anything else 57. A failure reported only when the file is
// closed counts too. Each failure of a chart also says in one line on standard
// error that the chart was not printed, with the path and the reason.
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

// A folder that keeps every chart in a file of its own: each page, up to its
// form feed and the line end after it, goes to a new kavelin-chart-YYYYMMDD-
// HHMMSS.txt (-2, -3, ... when the name is taken; nothing is written over).
// The bytes are those a FilePrinter appends. Errors as there; a folder that is
// missing or cannot be written to is 68.
class DirectoryPrinter : public PrinterPort {
 public:
  // now: the time that names a chart (default: the wall clock).
  explicit DirectoryPrinter(std::string directory, std::function<std::time_t()> now = {});
  ~DirectoryPrinter() override;
  DirectoryPrinter(const DirectoryPrinter&) = delete;
  DirectoryPrinter& operator=(const DirectoryPrinter&) = delete;

  void Open() override;
  void Write(std::string_view bytes) override;
  void Close() override;

 private:
  std::string ChartPath(int n) const;
  void StartChart();
  void WriteChunk(std::string_view bytes);
  // say: a failure says why in a line, as every other failure of a chart.
  void EndChart(bool say);

  std::string directory_;
  std::function<std::time_t()> now_;
  bool open_ = false;
  std::string path_;  // the chart being written
  int fd_ = -1;
  bool afterFeed_ = false;   // the chart's form feed is written; its line end may follow
  bool tookReturn_ = false;  // ... and the return of that line end
};

// The port for --printer PATH: a folder (an existing directory, or a path that
// ends in "/") keeps a file a chart; anything else is a file or device.
std::unique_ptr<PrinterPort> PrinterAt(const std::string& path);

// The print spooler's default destination, through `lp`. Each page, ended by the
// program's form feed, goes as one plain-text job; a page still pending when the
// program ends goes at Close (not after an ending signal). Without `lp` or a
// default destination, Open fails with 68, as a PC without a printer does; a
// refused job fails with 57; each failure also says why in one line on standard
// error, and how to keep the charts in a file instead. lp runs in a process group of its own, which is
// ended as a whole on a time-out or a stop.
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
  std::string lp_;          // lp's full path once a destination is known
  std::string page_;        // the page being printed, as UTF-8 text
  bool afterFeed_ = false;  // the line end right after a form feed belongs to it
};

}  // namespace platform
