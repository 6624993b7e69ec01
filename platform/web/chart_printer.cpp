/*
 * Gathers a page of UTF-8 text across Write calls and hands it to the browser page at each form
 * feed; Close offers an unfinished remainder.
 */
#include "platform/web/chart_printer.h"

#include <cstdint>

#include "platform/unicode.h"
#include "platform/web/page.h"
#include "runtime/error.h"

namespace platform {

void ChartPrinter::Open() {
  if (!page::CanDownload()) runtime::Raise(runtime::kDeviceUnavailable);
}

void ChartPrinter::Write(std::string_view bytes) {
  for (const char c : bytes) {
    // The flag outlives the call, so a CR LF arriving in a later Write is still dropped. Only one
    // LF goes: \f\r\n\nA leaves \nA.
    if (afterFeed_) {
      if (c == '\r') continue;
      afterFeed_ = false;
      if (c == '\n') continue;
    }
    if (c == '\f') {
      page::OfferChart(page_);
      page_.clear();
      afterFeed_ = true;
      continue;
    }
    if (c == '\r') continue;  // the printer's CR LF is a line end of the text file
    const auto code = static_cast<uint8_t>(c);
    page_ += code < 0x80 ? std::string(1, c) : Cp437ToUtf8(code);
  }
}

void ChartPrinter::Close() {
  if (page_.find_first_not_of(" \n\t") != std::string::npos) page::OfferChart(page_);
  page_.clear();
  afterFeed_ = false;
}

}  // namespace platform
