// Keyboard input: one look at the key buffer, the yes/no question and the
// press-any-key prompt. All three read the machine's key buffer directly and
// never wait on a timer.
#include <cmath>

#include "MODULES/cursor.h"
#include "MODULES/modules.h"
#include "console/console.h"
#include "platform/machine.h"

namespace MODULES {

namespace {

constexpr char kPrompt[] = "<Press any <KEY> to continue or <X>it>";
constexpr int16_t kPromptLength = sizeof kPrompt - 1;  // 38

int16_t CodeOf(char c) { return static_cast<int16_t>(static_cast<unsigned char>(c)); }

}  // namespace

void PollKey(std::string& key, int16_t& code, int16_t& chr, int16_t& digitValue) {
  key = platform::NextKey();
  const size_t n = key.size();
  if (n == 0) {
    digitValue = 0;
    code = 0;
    // "_": the empty polls before a key leave it here, so a control or extended
    // key, which leaves chr as it was, reads as "_" (skip) to a caller going by chr.
    chr = 95;
    return;
  }
  if (n == 1) {
    code = CodeOf(key[0]);
    if (code > 47 && code < 58) digitValue = static_cast<int16_t>(code - 48);
    if (code > 26) chr = code;
    // Upper-cases whatever chr now holds, even a value left from an earlier call.
    if (chr > 96 && chr < 123) chr = static_cast<int16_t>(chr - 32);
    return;
  }
  if (n == 2) {
    // Extended key: a zero byte and the scan code; reported as 255 + scan code.
    key = key.substr(1);
    code = static_cast<int16_t>(CodeOf(key[0]) + 255);
  }
}

void AskYesNo(std::string& key, int16_t& letter, int16_t& code) {
  console::PrintText({std::string(" (Y/n)?   ")}, false);
  // Rest the cursor on the middle of the three trailing blanks.
  console::MoveCursor(console::CursorRow(), console::CursorColumn() - 2, true);
  do {
    key = platform::NextKey();
    code = 0;
    letter = 0;
    if (key.size() == 1) {
      code = CodeOf(key[0]);
      letter = (code > 96 && code < 123) ? static_cast<int16_t>(code - 32) : code;
    }
  } while (letter != 78 && letter != 89 && code != 13 && code != 27);
  key = std::string(1, static_cast<char>(letter));
  if (code > 27) console::PrintText({key}, false);  // echo a typed Y or N only
}

void PressKeyOrExit(std::string& key, int16_t row, int16_t& width) {
  if (kPromptLength > width) width = kPromptLength + 3;
  const int savedRow = console::CursorRow();
  const int savedColumn = detail::RestorableColumn();

  console::MoveCursor(row, 1, false);
  console::PrintText({console::RepeatChar(width, ' ')}, false);
  const int column = static_cast<int>(std::nearbyint((width - kPromptLength) / 2.0f + 1.0f));
  console::MoveCursor(row, column);
  console::PrintText({std::string(kPrompt)}, false);

  do {
    key = platform::NextKey();
  } while (key.empty());
  if (key == "x") key = "X";

  console::SetColours(7, 0);
  console::MoveCursor(row, 1);
  console::PrintText({console::RepeatChar(width, ' ')}, false);
  console::MoveCursor(savedRow, savedColumn, false);
}

}  // namespace MODULES
