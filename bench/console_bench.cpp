// The console's hot paths in headless runs: reading a mode 9 screen back as
// text, formatting the board's numbers, printing a board row, and a flood fill.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "platform/pc/readback.h"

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

// The same row with other numbers each time, so its digits are drawn again.
void BM_PrintChangingRowModeNine(benchmark::State& state) {
  DrawBoard();
  float v = 1.0f;
  for (auto _ : state) {
    v = v == 1.0f ? 8.0f : 1.0f;
    console::MoveCursor(21, 1);
    console::PrintFormatted("INTRUDER ##   ##.##             ##.##             ##.##",
                            {v, v * 1.11f, v * 2.22f, v * 3.33f}, false);
  }
}
BENCHMARK(BM_PrintChangingRowModeNine);

// The panel's largest fill: the inside of a 305 x 169 box, in another colour each time.
void BM_FloodFillBox(benchmark::State& state) {
  console::Reset();
  console::SetScreenMode(9);
  console::DrawBox(50, 20, 356, 190, 15);
  int paint = 1;
  for (auto _ : state) {
    paint = paint == 1 ? 3 : 1;
    console::FloodFill(55, 25, paint, 15);
  }
  state.SetItemsProcessed(state.iterations() * 305 * 169);
}
BENCHMARK(BM_FloodFillBox);

}  // namespace
