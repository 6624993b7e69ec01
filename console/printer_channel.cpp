// The printer channel: raw bytes to the printer port, with its own column count
// and a line of 80 characters. The screen is not touched.
#include "console/console.h"
#include "console/console_state.h"
#include "platform/machine.h"
#include "runtime/error.h"

namespace console {

namespace {

constexpr int kPrinterWidth = 80;

using detail::State;

// The bytes of one printer statement, with the column count they leave.
class Line {
 public:
  explicit Line(int column) : column_(column) {}

  void LineEnd() {
    bytes_ += "\r\n";
    column_ = 0;
  }

  void Put(char c) {
    const auto ch = static_cast<uint8_t>(c);
    bytes_ += c;
    if (ch == '\r') {
      column_ = 0;
    } else if (ch == '\b') {
      if (column_ > 0) --column_;
    } else if (ch >= 32) {
      // The line end after the 80th character goes out at once.
      if (++column_ == kPrinterWidth) LineEnd();
    }
  }

  void PutAll(const std::string& text) {
    for (char c : text) Put(c);
  }

  // Items that do not fit in the rest of the line start a new one.
  void Item(const std::string& text) {
    if (text.empty()) return;
    if (static_cast<int>(text.size()) > kPrinterWidth - column_ && column_ != 0) LineEnd();
    PutAll(text);
  }

  void TabTo(int column) {
    // A column past the line's end could never be reached: the count wraps first.
    detail::Require(column >= 1 && column <= kPrinterWidth);
    if (column_ > column - 1) LineEnd();
    while (column_ < column - 1) Put(' ');
  }

  const std::string& bytes() const { return bytes_; }
  int column() const { return column_; }

 private:
  std::string bytes_;
  int column_;
};

platform::PrinterPort& OpenPort() {
  platform::PrinterPort* port = platform::Printer();
  if (port == nullptr) runtime::Raise(runtime::kDeviceUnavailable);
  if (!State().printerOpen) {
    port->Open();  // a failure leaves the channel closed, so the next use tries again
    State().printerOpen = true;
  }
  return *port;
}

void Send(platform::PrinterPort& port, const Line& line) {
  if (!line.bytes().empty()) port.Write(line.bytes());
  State().printerColumn = line.column();
}

void PrinterItems(const Item* items, size_t count, bool lineEnd) {
  platform::PrinterPort& port = OpenPort();
  Line line(State().printerColumn);
  std::string number;
  for (const Item* item = items; item != items + count; ++item) {
    if (const Tab* tab = std::get_if<Tab>(item)) {
      line.TabTo(tab->column);
    } else if (const float* value = std::get_if<float>(item)) {
      number.clear();
      detail::AppendNumber(number, *value);
      line.Item(number);
    } else {
      line.Item(std::get<std::string>(*item));
    }
  }
  if (lineEnd) line.LineEnd();
  Send(port, line);
}

void PrinterValues(const std::string& fieldTemplate, const Value* values, size_t count, bool lineEnd) {
  platform::PrinterPort& port = OpenPort();
  Line line(State().printerColumn);
  std::string text;
  detail::AppendTemplate(text, fieldTemplate, values, count);
  line.PutAll(text);
  if (lineEnd) line.LineEnd();
  Send(port, line);
}

}  // namespace

void PrinterText(std::initializer_list<Item> items, bool lineEnd) {
  PrinterItems(items.begin(), items.size(), lineEnd);
}
void PrinterText(const std::vector<Item>& items, bool lineEnd) { PrinterItems(items.data(), items.size(), lineEnd); }

void PrinterFormatted(const std::string& fieldTemplate, std::initializer_list<Value> values, bool lineEnd) {
  PrinterValues(fieldTemplate, values.begin(), values.size(), lineEnd);
}
void PrinterFormatted(const std::string& fieldTemplate, const std::vector<Value>& values, bool lineEnd) {
  PrinterValues(fieldTemplate, values.data(), values.size(), lineEnd);
}

}  // namespace console
