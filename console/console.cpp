// Placeholder until the console lands.
#include "console/console.h"
namespace console {
void Reset() {}
void SetScreenMode(int, std::optional<int>, std::optional<int>) {}
void SetWidth(int) {}
void SetPalette(int, int) {}
void SetColours(std::optional<int>, std::optional<int>) {}
void ClearScreen() {}
void ResetTextViewport() {}
void MoveCursor(std::optional<int>, std::optional<int>, std::optional<bool>, std::optional<int>, std::optional<int>) {}
void PrintText(const std::vector<Item>&, bool) {}
void PrintFormatted(const std::string&, const std::vector<Value>&, bool) {}
std::string RepeatChar(int count, char ch) { return std::string(static_cast<size_t>(count), ch); }
void PrinterText(const std::vector<Item>&, bool) {}
void PrinterFormatted(const std::string&, const std::vector<Value>&, bool) {}
std::string FormatNumber(float) { return {}; }
std::string FormatTemplate(const std::string&, const std::vector<Value>&) { return {}; }
void SetGraphicsWindow(int, int, int, int, int, int) {}
void DrawLine(int, int, int, int, int) {}
void DrawBox(int, int, int, int, int) {}
void FloodFill(int, int, int, int) {}
int ScreenWidth() { return 80; }
int CursorRow() { return 1; }
int CursorColumn() { return 1; }
int Foreground() { return 7; }
int Background() { return 0; }
int AttributeUnderCursor() { return 7; }
void WriteCharRepeat(uint8_t, int, int) {}
}  // namespace console
