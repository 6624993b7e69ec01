// Makes the desktop icons: up to 32 px the game's mark, drawn for the size; from
// 48 px the perspective picture of the sector from a screenshot of the first
// board, shown at the screen's 4:3 aspect, area-sampled down to each square size
// and padded with black.
// Usage: make_icons SCREENSHOT.png OUTDIR SIZE...
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/icon.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

bool ReadPng(const char* path, Image& img) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_RGBA;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.rgba.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr) != 0;
}

bool WritePng(const std::string& path, const Image& img) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(img.width);
  png.height = static_cast<png_uint_32>(img.height);
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, img.rgba.data(), 0, nullptr) != 0;
}

// The sector picture on the 640 x 350 page, and a pixel's width over its height
// when the page fills a 4:3 screen.
constexpr double kLeft = 36, kRight = 492, kTop = 12, kBottom = 237;
constexpr double kPixelAspect = (4.0 / 3.0) / (640.0 / 350.0);
constexpr int kLargestMark = 32;  // below 48 px the board's lines and labels blur into each other

Image MakeIcon(const Image& src, int size) {
  Image out;
  out.width = out.height = size;
  out.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
  const double side = kRight - kLeft;              // square side in source columns
  const double rowsPerSide = side * kPixelAspect;  // the same side in source rows
  const double centreY = (kTop + kBottom) / 2;
  const int samples = 8;
  for (int v = 0; v < size; ++v) {
    for (int u = 0; u < size; ++u) {
      double acc[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const double fx = (u + (sx + 0.5) / samples) / size;
          const double fy = (v + (sy + 0.5) / samples) / size;
          const int x = static_cast<int>(std::floor(kLeft + fx * side));
          const int y = static_cast<int>(std::floor(centreY + (fy - 0.5) * rowsPerSide));
          const bool inside = x >= 0 && x < src.width && y >= 0 && y < src.height && y >= kTop && y <= kBottom;
          const unsigned char* p = inside ? &src.rgba[(static_cast<size_t>(y) * src.width + x) * 4] : nullptr;
          for (int c = 0; c < 3; ++c) acc[c] += p ? p[c] : 0;
          acc[3] += 255;
        }
      }
      for (int c = 0; c < 4; ++c)
        out.rgba[(static_cast<size_t>(v) * size + u) * 4 + c] =
            static_cast<unsigned char>(std::lround(acc[c] / (samples * samples)));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SCREENSHOT.png OUTDIR SIZE...\n", argv[0]);
    return 2;
  }
  Image src;
  if (!ReadPng(argv[1], src)) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
      return 2;
    }
    const std::string path = std::string(argv[2]) + "/kavelin-" + argv[i] + ".png";
    Image icon;
    if (size <= kLargestMark) {
      icon.width = icon.height = size;
      icon.rgba = platform::DrawIconMark(size);
    } else {
      icon = MakeIcon(src, size);
    }
    if (!WritePng(path, icon)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}
