// The console's hot paths in headless runs: reading a mode 9 screen back as
// text, formatting the board's numbers, and printing a board row.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "platform/readback.h"

namespace {

// A mode 9 screen like the board: a filled window and text on most rows.
void DrawBoard() {
  console::Reset();
  console::SetScreenMode(9);
  console::SetGraphicsWindow(4, 3, 635, 267, 1, 15);
  console::SetColours(14, 0);
  for (int row = 2; row <= 25; row += 2) {
    console::MoveCursor(row, 1);
    console::PrintText({std::string("INTRUDER  1    3.61             7.20            11.05   KILLS: 12  <888>")},
                       false);
  }
}

void BM_ScreenTextModeNine(benchmark::State& state) {
  DrawBoard();
  for (auto _ : state) {
    std::string text = platform::ScreenText();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ScreenTextModeNine);

void BM_FormatBoardRow(benchmark::State& state) {
  const std::string row = "INTRUDER ##   ##.##             ##.##             ##.##";
  float v = 0.0f;
  for (auto _ : state) {
    v += 0.37f;
    std::string s = console::FormatTemplate(row, {3.0f, v, v * 2.0f, v * 3.0f});
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FormatBoardRow);

void BM_PlainNumber(benchmark::State& state) {
  float v = 0.0f;
  for (auto _ : state) {
    v += 1.0f;
    std::string s = console::FormatNumber(v);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_PlainNumber);

void BM_PrintRowModeNine(benchmark::State& state) {
  DrawBoard();
  for (auto _ : state) {
    console::MoveCursor(21, 1);
    console::PrintFormatted("INTRUDER ##   ##.##             ##.##             ##.##", {3.0f, 1.5f, 2.25f, 9.75f},
                            false);
  }
}
BENCHMARK(BM_PrintRowModeNine);

}  // namespace
