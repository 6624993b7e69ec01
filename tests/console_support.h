// Helpers for the console's tests: a reset console and readers of the screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "platform/machine.h"
#include "runtime/error.h"

namespace console_test {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Reset();
    platform::SetPrinter(nullptr);
  }
  void TearDown() override {
    platform::SetPrinter(nullptr);
    console::Reset();
  }
};

// The characters of a text-mode row (1-based), as wide as the screen.
inline std::string RowText(int row) {
  platform::VideoMemory& v = platform::Video();
  std::string s;
  for (int c = 1; c <= v.columns; ++c) s += static_cast<char>(v.CellAt(row, c).ch);
  return s;
}

// The error number an action raises, or 0.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const runtime::Error& e) {
    return e.number();
  }
  return 0;
}

inline uint8_t PixelAt(int x, int y, int page = -1) {
  platform::VideoMemory& v = platform::Video();
  return v.Pixel(page < 0 ? v.activePage : page, x, y);
}

}  // namespace console_test
