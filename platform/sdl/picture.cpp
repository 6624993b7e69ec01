#include "platform/sdl/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/report.h"
#include "platform/sdl/window.h"

namespace platform {

namespace {

// A graphics card the kernel knows: a render node of the direct rendering
// manager, or the device of the one maker's driver that has none.
bool GraphicsDevice() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidiactl", error);
}

// A renderer that is itself drawing on the CPU (a software OpenGL) would redraw
// the whole window for every change: worse than scaling only what changed.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // the GL renderer's name
  if (!name) return false;
  const std::string text(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (text.find(soft) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

PictureChoice PictureChoiceFromEnvironment() {
  const char* value = std::getenv("KAVELIN_PRESENT");
  if (!value) return PictureChoice::kAuto;
  if (std::strcmp(value, "software") == 0) return PictureChoice::kSoftware;
  if (std::strcmp(value, "renderer") == 0) return PictureChoice::kRenderer;
  return PictureChoice::kAuto;
}

bool WindowPicture::Open(SDL_Window* window, PictureChoice choice, bool integerScaling, std::string& error) {
  window_ = window;
  integer_ = integerScaling;
  if (choice != PictureChoice::kSoftware) {
    std::string why;
    if (OpenRenderer(choice == PictureChoice::kRenderer, why)) return true;
    if (choice == PictureChoice::kRenderer) {
      error = "no accelerated renderer (" + why + "); the picture is drawn in software";
    }
  }
  if (!SDL_GetWindowSurface(window_)) {
    error = std::string("cannot open a window (") + SDL_GetError() + "); to run without a display, use --headless";
    return false;
  }
  return true;
}

bool WindowPicture::OpenRenderer(bool forced, std::string& why) {
  if (!forced && !GraphicsDevice()) return false;
  // No waiting for the display's refresh: a present must never hold up the program.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) {
    why = SDL_GetError();
    return false;
  }
  if (!forced && DrawsInSoftware(renderer_)) {
    why = "it draws in software";
  } else {
    page_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kPixelWidth, kPixelHeight);
    if (page_ && SDL_SetTextureScaleMode(page_, SDL_ScaleModeNearest) == 0) return true;
    why = SDL_GetError();
  }
  Close();
  return false;
}

void WindowPicture::Close() {
  if (canvasSurface_) SDL_FreeSurface(canvasSurface_);
  canvasSurface_ = nullptr;
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (page_) SDL_DestroyTexture(page_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  sharp_ = page_ = nullptr;
  renderer_ = nullptr;
  size_ = {};
}

bool WindowPicture::Configure(int width, int height) {
  size_ = {width, height};
  picture_ = PictureRect(width, height, integer_);
  // Once a run: where no whole multiple near 4:3 fits, the picture is squashed.
  if (const std::string note = integer_ && !shapeNoted_ ? IntegerScalingNote(width, height) : ""; !note.empty()) {
    Warn(note);
    shapeNoted_ = true;
  }
  if (!renderer_) {
    scaler_.Configure(picture_.w, picture_.h, integer_);
    return true;
  }
  if (sharp_) SDL_DestroyTexture(sharp_);
  sharp_ = nullptr;
  if (integer_) return true;
  // The largest whole multiple that the smoothing then brings down to the picture.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  factorX_ = std::max(1, (picture_.w + kPixelWidth - 1) / kPixelWidth);
  factorY_ = std::max(1, (picture_.h + kPixelHeight - 1) / kPixelHeight);
  if (info.max_texture_width > 0) factorX_ = std::clamp(info.max_texture_width / kPixelWidth, 1, factorX_);
  if (info.max_texture_height > 0) factorY_ = std::clamp(info.max_texture_height / kPixelHeight, 1, factorY_);
  sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, kPixelWidth * factorX_,
                             kPixelHeight * factorY_);
  if (!sharp_) return false;
  SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
  return true;
}

void WindowPicture::Show(const std::vector<uint32_t>& page, const std::vector<PixelRect>& bands, bool all, int width,
                         int height) {
  if (renderer_) {
    ShowRenderer(page, bands, all);
  } else {
    ShowSoftware(page, bands, all, width, height);
  }
}

void WindowPicture::Exposed(const SDL_Rect& area) {
  if (area.w <= 0 || area.h <= 0) return;
  if (exposed_.size() < kMostExposed) {
    exposed_.push_back(area);
    return;
  }
  SDL_Rect all = area;
  for (const SDL_Rect& r : exposed_) SDL_UnionRect(&all, &r, &all);
  exposed_.assign(1, all);
}

void WindowPicture::ShowSoftware(const std::vector<uint32_t>& page, const std::vector<PixelRect>& bands, bool all,
                                 int width, int height) {
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  // SDL's surface has the size SDL believes in; the picture goes into the part
  // that the window really has.
  const int w = width > 0 ? std::min(target->w, width) : target->w;
  const int h = height > 0 ? std::min(target->h, height) : target->h;
  if (w != size_.x || h != size_.y) {
    Configure(w, h);
    all = true;
  }
  // The usual surface takes the scaled pixels as they are; any other gets them
  // through a canvas of the window's size.
  const bool direct = target->format->format == SDL_PIXELFORMAT_RGB888;
  if (!direct && (!canvasSurface_ || canvasSurface_->w != w || canvasSurface_->h != h)) {
    if (canvasSurface_) SDL_FreeSurface(canvasSurface_);
    canvas_.assign(static_cast<size_t>(w) * h, 0);  // the bars beside the picture stay black
    canvasSurface_ = SDL_CreateRGBSurfaceWithFormatFrom(canvas_.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
    if (!canvasSurface_) return;
    all = true;
  }
  // What the display lost is sent again as the surface holds it; a whole
  // drawing sends it anyway.
  rects_.clear();
  const SDL_Rect window{0, 0, w, h};
  for (const SDL_Rect& area : all ? std::vector<SDL_Rect>{} : exposed_) {
    SDL_Rect lost{};
    if (SDL_IntersectRect(&area, &window, &lost)) rects_.push_back(lost);
  }
  exposed_.clear();
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  uint32_t* base = direct ? static_cast<uint32_t*>(target->pixels) : canvas_.data();
  const int pitch = direct ? target->pitch / 4 : w;
  uint32_t* origin = base + static_cast<size_t>(picture_.y) * pitch + picture_.x;
  // What to scale, and the part of the window to send once it is: a large part
  // goes in strips, so that one strip is scaled while the one before travels.
  // A part across most of the window is sent with the black bars beside it: an
  // X server copies whole rows of the window's image in one go, faster than the
  // fewer pixels of a narrower part.
  pieces_.clear();
  const auto add = [&](const PixelRect& reach) {
    const bool wide = reach.w * 2 >= w;
    const int n = static_cast<long>(wide ? w : reach.w) * reach.h >= kStripArea ? kStrips : 1;
    for (int k = 0; k < n; ++k) {
      const int y0 = reach.y + reach.h * k / n, y1 = reach.y + reach.h * (k + 1) / n;
      const SDL_Rect send = wide ? SDL_Rect{0, picture_.y + y0, w, y1 - y0}
                                 : SDL_Rect{picture_.x + reach.x, picture_.y + y0, reach.w, y1 - y0};
      pieces_.push_back({{reach.x, y0, reach.w, y1 - y0}, send});
    }
  };
  if (all) {
    if (direct) {
      for (int y = 0; y < h; ++y) {
        uint32_t* line = base + static_cast<size_t>(y) * pitch;
        if (y < picture_.y || y >= picture_.y + picture_.h) {
          std::fill(line, line + w, 0u);
        } else {
          std::fill(line, line + picture_.x, 0u);
          std::fill(line + picture_.x + picture_.w, line + w, 0u);
        }
      }
    }
    // The bars above and below the picture go with its first and last strip.
    add({0, 0, picture_.w, picture_.h});
    pieces_.front().send.h += pieces_.front().send.y;
    pieces_.front().send.y = 0;
    pieces_.back().send.h = h - pieces_.back().send.y;
    for (Piece& piece : pieces_) piece.send.x = 0, piece.send.w = w;
  } else {
    for (const PixelRect& band : bands) {
      const PixelRect reach = scaler_.Reach(band.x, band.y, band.x + band.w, band.y + band.h);
      if (reach.w > 0) add(reach);
    }
  }
  if (pieces_.empty() && rects_.empty()) {
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return;
  }
  const auto scale = [&](const Piece& piece) { scaler_.Scale(page.data(), piece.reach, origin, pitch); };
  if (!direct || SDL_MUSTLOCK(target)) {
    for (const Piece& piece : pieces_) {
      scale(piece);
      rects_.push_back(piece.send);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (!direct) {
      for (SDL_Rect rect : rects_) {
        SDL_Rect to = rect;
        SDL_BlitSurface(canvasSurface_, &rect, target, &to);
      }
    }
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    return;
  }
  if (!pieces_.empty()) scale(pieces_[0]);
  for (size_t k = 0; k < pieces_.size(); ++k) {
    std::thread next;
    if (k + 1 < pieces_.size()) {
      try {
        next = std::thread(scale, pieces_[k + 1]);
      } catch (const std::system_error&) {
        scale(pieces_[k + 1]);  // no thread to be had: in turn
      }
    }
    SDL_UpdateWindowSurfaceRects(window_, &pieces_[k].send, 1);
    if (next.joinable()) next.join();
  }
  // After the changes, so that no part is sent as it was before them.
  if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
}

void WindowPicture::ShowRenderer(const std::vector<uint32_t>& page, const std::vector<PixelRect>& bands, bool all) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
  if (w != size_.x || h != size_.y) {
    if (!Configure(w, h)) return;
    all = true;
  }
  const std::vector<PixelRect> whole{{0, 0, kPixelWidth, kPixelHeight}};
  const std::vector<PixelRect>& parts = all ? whole : bands;
  // An exposure needs only the textures drawn to the window again.
  if (parts.empty() && exposed_.empty()) return;
  exposed_.clear();
  for (const PixelRect& part : parts) {
    const SDL_Rect r{part.x, part.y, part.w, part.h};
    SDL_UpdateTexture(page_, &r, page.data() + static_cast<size_t>(part.y) * kPixelWidth + part.x, kPixelWidth * 4);
  }
  if (sharp_) {
    SDL_SetRenderTarget(renderer_, sharp_);
    for (const PixelRect& part : parts) {
      const SDL_Rect from{part.x, part.y, part.w, part.h};
      const SDL_Rect to{part.x * factorX_, part.y * factorY_, part.w * factorX_, part.h * factorY_};
      SDL_RenderCopy(renderer_, page_, &from, &to);
    }
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  Compose();
  SDL_RenderPresent(renderer_);
}

void WindowPicture::Compose() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, sharp_ ? sharp_ : page_, nullptr, &picture_);
}

bool WindowPicture::ReadBack(std::vector<uint32_t>& out, int& width, int& height) {
  width = size_.x;
  height = size_.y;
  if (width <= 0 || height <= 0) return false;
  out.assign(static_cast<size_t>(width) * height, 0);
  if (renderer_) {
    Compose();
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, out.data(), width * 4) == 0;
  }
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target || target->w < width || target->h < height) return false;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const int converted = SDL_ConvertPixels(width, height, target->format->format, target->pixels, target->pitch,
                                          SDL_PIXELFORMAT_RGB888, out.data(), width * 4);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (converted != 0) return false;
  for (uint32_t& p : out) p &= 0xFFFFFF;
  return true;
}

}  // namespace platform
