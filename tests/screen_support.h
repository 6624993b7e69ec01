// Readers of the screen for the whole-program tests: its lines, cells and the
// colours a cell is drawn in.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc/readback.h"

namespace screen {

// The lines of a screen text; a last line without its line end counts too.
inline std::vector<std::string> Lines(const std::string& screenText) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < screenText.size()) {
    const size_t end = screenText.find('\n', start);
    lines.push_back(screenText.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The UTF-8 text of count cells from column c of a screen line.
inline std::string Cells(const std::string& line, int column, int count) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(line.size());
  const size_t from = starts.at(static_cast<size_t>(column - 1));
  const size_t to = starts.at(std::min<size_t>(static_cast<size_t>(column - 1 + count), starts.size() - 1));
  return line.substr(from, to - from);
}

// Row r (1-based) of the visible screen, or count cells of it from column c.
inline std::string Row(int r) { return Lines(platform::ScreenText()).at(static_cast<size_t>(r - 1)); }
inline std::string Row(int r, int c, int count) { return Cells(Row(r), c, count); }

// The colours of the lit pixels of count cells from (row, column), visible page.
inline std::set<int> InkOf(int row, int column, int count = 1) {
  platform::VideoMemory& v = platform::Video();
  std::set<int> ink;
  for (int y = (row - 1) * 14; y < row * 14; ++y) {
    for (int x = (column - 1) * 8; x < (column - 1 + count) * 8; ++x) {
      const int p = v.Pixel(v.visiblePage, x, y);
      if (p != 0) ink.insert(p);
    }
  }
  return ink;
}

}  // namespace screen
