// The printer of the page: each page the program prints, ended by its form
// feed, is offered to the player as a text file to save and as a page to print.
#pragma once

#include <string>
#include <string_view>

#include "platform/machine.h"

namespace platform {

// Bytes in code page 437 become UTF-8 text with "\n" line ends; the form feed
// and the line end right after it are the page's end. A page that cannot save
// files refuses at Open with 68, as a PC without a printer.
class ChartPrinter : public PrinterPort {
 public:
  void Open() override;
  void Write(std::string_view bytes) override;
  // Offers what is pending, unless it is blank.
  void Close() override;

 private:
  std::string page_;
  bool afterFeed_ = false;
};

}  // namespace platform
