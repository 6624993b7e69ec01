// The page's picture in the window, drawn one of two ways. In software the
// picture is scaled on the CPU straight into the window's own surface and only
// the changed part is handed to the display (on X its framebuffer, so only
// those pixels travel). With a graphics card, SDL's accelerated renderer scales
// it: the page is a texture updated by the changed part, blown up by a whole
// multiple (nearest) into a second texture, and that drawn to the window with
// smoothing, the same sharp 4:3 picture as in software.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/display.h"
#include "platform/sdl/scaler.h"

namespace platform {

enum class PicturePath { kSoftware, kRenderer };

// How the picture is to be drawn: KAVELIN_PRESENT=software or =renderer forces
// one (for tests and measuring); otherwise the renderer where the machine has a
// graphics device, and software elsewhere.
enum class PictureChoice { kAuto, kSoftware, kRenderer };
PictureChoice PictureChoiceFromEnvironment();

class WindowPicture {
 public:
  WindowPicture() = default;
  ~WindowPicture() { Close(); }
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;

  // Before the window is first drawn. A renderer that cannot be had, or one
  // that draws in software itself, leaves the software path; false only when
  // the window has no surface either.
  bool Open(SDL_Window* window, PictureChoice choice, bool integerScaling, std::string& error);
  void Close();
  PicturePath Path() const { return renderer_ ? PicturePath::kRenderer : PicturePath::kSoftware; }

  // Shows the page (640 x 350 of 0xRRGGBB): the parts in bands, or all of the
  // window when all is set. width and height: the window's size as it really is
  // (0: as SDL says). A new size draws everything.
  void Show(const std::vector<uint32_t>& page, const std::vector<PixelRect>& bands, bool all, int width, int height);

  // A part of the window the display lost (an exposure): the next Show sends it
  // again as drawn, without scaling anything. Areas beyond the window are cut.
  void Exposed(const SDL_Rect& area);
  bool HasExposed() const { return !exposed_.empty(); }

  // The window's picture as last drawn, as 0xRRGGBB rows; false when it cannot
  // be read.
  bool ReadBack(std::vector<uint32_t>& out, int& width, int& height);

 private:
  bool OpenRenderer(bool forced, std::string& why);
  bool Configure(int width, int height);
  void ShowSoftware(const std::vector<uint32_t>& page, const std::vector<PixelRect>& bands, bool all, int width,
                    int height);
  void ShowRenderer(const std::vector<uint32_t>& page, const std::vector<PixelRect>& bands, bool all);
  void Compose();

  struct Piece {
    PixelRect reach;  // the picture's pixels to scale
    SDL_Rect send;    // the window's pixels to send once they are
  };
  static constexpr long kStripArea = 2'000'000;  // from this many pixels on, a part goes in strips
  static constexpr int kStrips = 4;
  static constexpr int kMostExposed = 16;  // more areas than this become the one that holds them

  SDL_Window* window_ = nullptr;
  bool integer_ = false;
  bool shapeNoted_ = false;  // the line on a squashed whole-multiple picture said
  SDL_Point size_{};         // what the picture was laid out for
  SDL_Rect picture_{};
  std::vector<SDL_Rect> rects_;
  std::vector<Piece> pieces_;
  std::vector<SDL_Rect> exposed_;

  // Software.
  PictureScaler scaler_{kPixelWidth, kPixelHeight};
  std::vector<uint32_t> canvas_;  // where the window's surface is not 32-bit RGB
  SDL_Surface* canvasSurface_ = nullptr;

  // The renderer.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* page_ = nullptr;   // 640 x 350, nearest
  SDL_Texture* sharp_ = nullptr;  // the page at whole multiples, smoothed to the window; none when integer
  int factorX_ = 1, factorY_ = 1;
};

}  // namespace platform
