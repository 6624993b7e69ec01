// Console services: the text screen, the graphics page's text grid, colours,
// palette, cursor, printing, field templates and the printer channel. All text
// is in code page 437, one byte per character (254 is the block "■").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace console {

// A tab-to-column item (printer only; 1-based column).
struct Tab {
  int column;
};

using Item = std::variant<std::string, float, Tab>;  // a print item
using Value = std::variant<std::string, float>;      // a value for a field template

// Program start: the system's text mode (80 columns, default palette), printer closed.
void Reset();

void SetScreenMode(int mode, std::optional<int> activePage = {}, std::optional<int> visiblePage = {});
void SetWidth(int columns);
void SetPalette(int attribute, int colour);
// An omitted colour keeps its value.
void SetColours(std::optional<int> foreground, std::optional<int> background = {});
void ClearScreen();
void ResetTextViewport();
// Each omitted argument keeps its value.
void MoveCursor(std::optional<int> row, std::optional<int> column, std::optional<bool> visible = {},
                std::optional<int> startLine = {}, std::optional<int> stopLine = {});

// A braced list of items or values is printed without building a vector.
void PrintText(std::initializer_list<Item> items, bool lineEnd);
void PrintText(const std::vector<Item>& items, bool lineEnd);
// The plain number format as a print item.
inline Item PrintNumber(float value) { return value; }
void PrintFormatted(const std::string& fieldTemplate, std::initializer_list<Value> values, bool lineEnd);
void PrintFormatted(const std::string& fieldTemplate, const std::vector<Value>& values, bool lineEnd);
std::string RepeatChar(int count, char ch);

// The same, on the printer channel (opened on first use). Throws runtime::Error
// with the printer's error number when the port fails.
void PrinterText(std::initializer_list<Item> items, bool lineEnd);
void PrinterText(const std::vector<Item>& items, bool lineEnd);
void PrinterFormatted(const std::string& fieldTemplate, std::initializer_list<Value> values, bool lineEnd);
void PrinterFormatted(const std::string& fieldTemplate, const std::vector<Value>& values, bool lineEnd);

// Formats, shared by the screen and the printer.
std::string FormatNumber(float value);  // plain format: sign position, digits, a blank
std::string FormatTemplate(const std::string& fieldTemplate, const std::vector<Value>& values);

// Graphics (mode 9), absolute pixel coordinates, on the active page.
void SetGraphicsWindow(int x1, int y1, int x2, int y2, int fill, int border);
void DrawLine(int x1, int y1, int x2, int y2, int colour);
void DrawBox(int x1, int y1, int x2, int y2, int colour);
void FloodFill(int x, int y, int paint, int border);

// Video services for clearing to the end of a row.
int ScreenWidth();
int CursorRow();
int CursorColumn();  // may be columns + 1 while a wrap is pending
int Foreground();
int Background();
int AttributeUnderCursor();  // background << 4 | foreground; mode 9: the current colours
// Writes ch count times from the cursor in attribute attr; the cursor does not move.
void WriteCharRepeat(uint8_t ch, int attr, int count);

}  // namespace console
