// Reading the visible screen back: a PNG of the rendered page, and the screen
// as text (text mode from the cells, mode 9 by matching each cell's pixels
// against the font).
#include "platform/pc/readback.h"

#ifndef __EMSCRIPTEN__  // the browser build has no PNG writer
#include <png.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/output_file.h"
#include "platform/pc/display.h"
#include "platform/pc/font.h"
#include "platform/pc/unicode.h"

namespace platform {

namespace {

// Glyph bitmaps to characters: open addressing on a hash of the 14 row bytes.
class GlyphIndex {
 public:
  GlyphIndex() {
    // Printable ASCII first, so it wins when two codes share a bitmap.
    for (int c = 32; c < 127; ++c) Insert(static_cast<uint8_t>(c));
    for (int c = 1; c < 256; ++c) {
      if (c < 32 || c >= 127) Insert(static_cast<uint8_t>(c));
    }
  }

  // The character drawn by these rows, or -1.
  int Find(const uint8_t* rows) const {
    for (size_t i = Hash(rows) & kMask;; i = (i + 1) & kMask) {
      const Slot& s = slots_[i];
      if (s.ch < 0) return -1;
      if (std::memcmp(s.rows, rows, kCellHeight) == 0) return s.ch;
    }
  }

 private:
  static constexpr size_t kSize = 1024;
  static constexpr size_t kMask = kSize - 1;
  struct Slot {
    uint8_t rows[kCellHeight];
    int ch = -1;
  };

  static size_t Hash(const uint8_t* rows) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < kCellHeight; ++i) h = (h ^ rows[i]) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  void Insert(uint8_t ch) {
    const uint8_t* rows = kFont8x14[ch];
    bool blank = true;
    for (int i = 0; i < kCellHeight; ++i) blank = blank && rows[i] == 0;
    if (blank || Find(rows) >= 0) return;
    size_t i = Hash(rows) & kMask;
    while (slots_[i].ch >= 0) i = (i + 1) & kMask;
    std::memcpy(slots_[i].rows, rows, kCellHeight);
    slots_[i].ch = ch;
  }

  std::array<Slot, kSize> slots_{};
};

const std::string kNoCharacter = "\u00A4";

// The character a cell of mode 9 shows: its set pixels in one colour on colour 0.
const std::string& ReadCell(const uint8_t* page, int row, int column) {
  static const GlyphIndex index;
  static const std::string blank = " ";
  const uint8_t* p = page + row * kCellHeight * kPixelWidth + column * kCellWidth;
  uint8_t rows[kCellHeight];
  uint8_t colour = 0;
  for (int y = 0; y < kCellHeight; ++y, p += kPixelWidth) {
    uint64_t eight = 0;  // most rows of most cells are background
    std::memcpy(&eight, p, sizeof eight);
    if (eight == 0) {
      rows[y] = 0;
      continue;
    }
    uint8_t bits = 0;
    for (int x = 0; x < kCellWidth; ++x) {
      const uint8_t c = p[x];
      if (c == 0) continue;
      if (colour == 0) {
        colour = c;
      } else if (c != colour) {
        return kNoCharacter;
      }
      bits |= static_cast<uint8_t>(0x80 >> x);
    }
    rows[y] = bits;
  }
  if (colour == 0) return blank;
  const int ch = index.Find(rows);
  return ch < 0 ? kNoCharacter : Cp437ToUtf8(static_cast<uint8_t>(ch));
}

}  // namespace

std::string ScreenRowText(int row) {
  VideoMemory& v = Video();
  std::string out;
  out.reserve(static_cast<size_t>(v.columns) * 2);
  for (int col = 0; col < v.columns; ++col) {
    if (v.mode == 9) {
      out += ReadCell(v.pixels[v.visiblePage & 1].data(), row - 1, col);
    } else {
      out += Cp437ToUtf8(v.text[(row - 1) * kMaxColumns + col].ch);
    }
  }
  return out;
}

std::string ScreenText() {
  std::string out;
  out.reserve(kTextRows * (Video().columns * 2 + 1));
  for (int row = 1; row <= kTextRows; ++row) {
    out += ScreenRowText(row);
    out += '\n';
  }
  return out;
}

#ifndef __EMSCRIPTEN__  // the browser build has no PNG encoder
namespace {

// libpng reports through these: the message is kept for the caller, not printed.
void PngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngAppend(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void PngFlush(png_structp) {}

}  // namespace

bool EncodeScreenshot(std::string& png, std::string& error) {
  std::vector<uint32_t> rgb;
  RenderVisible(rgb, false);
  std::vector<uint8_t> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[i * 3] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[i * 3 + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[i * 3 + 2] = static_cast<uint8_t>(rgb[i]);
  }
  std::vector<png_bytep> rows(kPixelHeight);
  for (int y = 0; y < kPixelHeight; ++y) rows[y] = bytes.data() + static_cast<size_t>(y) * kPixelWidth * 3;

  png.clear();
  std::string message;
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, PngError, PngWarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (writer == nullptr || info == nullptr) {
    png_destroy_write_struct(&writer, nullptr);
    error = "cannot start the PNG encoder";
    return false;
  }
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    error = "the PNG encoder failed: " + message;
    return false;
  }
  png_set_write_fn(writer, &png, PngAppend, PngFlush);
  png_set_IHDR(writer, info, kPixelWidth, kPixelHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(writer, info, rows.data());
  png_write_png(writer, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}

bool WriteScreenshot(const std::string& path, std::string& error) {
  std::string png;
  if (!EncodeScreenshot(png, error) || !WriteOutputFile(path, png, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}
#endif  // __EMSCRIPTEN__

}  // namespace platform
