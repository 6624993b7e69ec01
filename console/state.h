// State shared by the console's own files; not part of its interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "platform/video.h"

namespace console::detail {

// The clipping window of mode 9, inclusive pixel corners.
struct GraphicsWindow {
  bool set = false;
  int x1 = 0, y1 = 0, x2 = platform::kPixelWidth - 1, y2 = platform::kPixelHeight - 1;
};

// What the console keeps beside the video memory (which holds mode, pages,
// palette and cursor).
struct ConsoleState {
  int foreground = 7;
  int background = 0;
  int viewTop = 1;
  int viewBottom = 24;
  GraphicsWindow window;
  bool printerOpen = false;
  int printerColumn = 0;  // printable characters sent on the current printer line
};

inline ConsoleState& State() {
  static constinit ConsoleState state;
  return state;
}

// Raises "Illegal function call" unless ok.
void Require(bool ok);
inline void RequireRange(int value, int lo, int hi) { Require(value >= lo && value <= hi); }

// Fills a rectangle of the active page of mode 9 (inclusive corners on the page).
void FillPixels(int x1, int y1, int x2, int y2, uint8_t colour);

// The formats, appended to out.
void AppendNumber(std::string& out, float value);
void AppendTemplate(std::string& out, const std::string& fieldTemplate, const Value* values, size_t count);

}  // namespace console::detail
