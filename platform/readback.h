// Reading the visible screen back: as a PNG picture and as text.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The visible page, 640 x 350, in the palette's display colours, as a PNG file's
// bytes. False with the reason in error when the encoder fails.
bool EncodeScreenshot(std::string& png, std::string& error);

// The same written to path, whole or not at all (as WriteOutputFile). Returns
// false and sets error, naming the path, when the file cannot be written.
bool WriteScreenshot(const std::string& path, std::string& error);

// 25 lines of UTF-8, each as wide as the screen, each ending in "\n". Text mode:
// the cells. Mode 9: each cell read back from its pixels ("¤" where no glyph matches).
std::string ScreenText();

// One row (1 to 25) of the same, without the line end.
std::string ScreenRowText(int row);

}  // namespace platform
