// The fixed part of the play screen: the double frame, the perspective picture
// of the sector with its coordinate labels, and the legend headings. Drawn on
// the hidden page and shown in one switch.
#include <utility>

#include "KAVELIN/game.h"
#include "console/console.h"

namespace KAVELIN {

namespace {

struct Label {
  int row;
  int column;
  const char* text;
};

// Sector coordinates (x, y, z) at the points of the picture they name.
// clang-format off
constexpr Label kCoordinateLabels[] = {
    {2, 6, "00F"},   {2, 25, "80F"},  {2, 44, "F0F"},  {3, 13, "008"},  {3, 52, "F08"},
    {4, 20, "000"},  {4, 39, "800"},  {4, 59, "F00"},  {5, 6, "04F"},   {8, 6, "08F"},
    {8, 44, "F8F"},  {10, 20, "080"}, {10, 59, "F80"}, {11, 6, "0CF"},  {14, 6, "0FF"},
    {14, 44, "FFF"}, {15, 10, "0FA"}, {15, 49, "FFA"}, {16, 14, "0F5"}, {16, 53, "FF5"},
    {17, 20, "0F0"}, {17, 39, "8F0"}, {17, 59, "FF0"},
};
// clang-format on

constexpr Label kHeadings[] = {
    {2, 65, "ALERT STATUS"},
    {7, 66, "KAVELINS"},
    {15, 66, "CONTROLLER"},
};

void PrintLabel(const Label& label) {
  console::MoveCursor(label.row, label.column);
  console::PrintText({std::string(label.text)}, false);
}

}  // namespace

void DrawStatusPanel() {
  std::swap(game.activePage, game.visualPage);
  console::SetScreenMode(9, game.activePage, game.visualPage);
  console::ResetTextViewport();

  // Two windows make the double frame; the inner one clips everything drawn later.
  console::SetGraphicsWindow(1, 1, 638, 270, 0, 15);
  console::SetGraphicsWindow(4, 3, 635, 267, 0, 15);
  console::SetPalette(5, 8);

  // Back face, filled blue around the station marker before any edge exists.
  console::DrawBox(50, 20, 356, 190, 15);
  console::SetColours(15, 0);
  console::MoveCursor(9, 29);
  console::PrintText({std::string("<888>")}, false);
  console::DrawBox(51, 21, 355, 189, 15);
  console::FloodFill(55, 25, 1, 15);

  // Left joining edges, the front face, then the right joining edges.
  console::DrawLine(50, 20, 163, 49, 15);
  console::DrawLine(51, 21, 164, 50, 15);
  console::DrawLine(50, 190, 163, 232, 15);
  console::DrawLine(51, 189, 164, 231, 15);
  console::DrawBox(163, 49, 476, 232, 15);
  console::DrawBox(164, 50, 475, 231, 15);
  console::DrawLine(354, 20, 475, 49, 15);
  console::DrawLine(355, 21, 475, 50, 15);
  console::DrawLine(356, 190, 476, 232, 15);
  console::DrawLine(355, 189, 475, 231, 15);

  // Right wall in cyan, floor in dark blue, each in two pieces.
  console::FloodFill(360, 25, 3, 15);
  console::FloodFill(360, 170, 3, 15);
  console::FloodFill(100, 200, 5, 15);
  console::FloodFill(200, 200, 5, 15);

  for (const Label& label : kCoordinateLabels) PrintLabel(label);
  for (const Label& heading : kHeadings) PrintLabel(heading);

  console::SetScreenMode(9, game.activePage, game.activePage);
  console::ResetTextViewport();
}

}  // namespace KAVELIN
