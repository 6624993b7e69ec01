// The window: keys in PC form, the sharp 4:3 picture, and the whole frontend
// under a virtual X server, typed into with xdotool and photographed with xwd.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SOUNDS/sounds.h"
#include "console/console.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/pc/display.h"
#include "platform/sdl/icon.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/picture.h"
#include "platform/sdl/scaler.h"
#include "platform/sdl/window.h"
#include "platform_program.h"
#include "virtual_x.h"

extern char** environ;

// The desktop bus library that SDL starts keeps a buffer until the process ends;
// the leak checker of sanitized builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

SDL_Keysym Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, SDL_Scancode code = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = mod;
  k.scancode = code == SDL_SCANCODE_UNKNOWN ? SDL_GetScancodeFromKey(sym) : code;
  return k;
}

TEST(WindowKeys, KeyPressesInPcForm) {
  const struct {
    SDL_Keysym key;
    std::string keystroke;
    // clang-format off
  } cases[] = {
      {Key(SDLK_RETURN), "\r"},
      {Key(SDLK_KP_ENTER), "\r"},
      {Key(SDLK_ESCAPE), "\x1b"},
      {Key(SDLK_BACKSPACE), "\b"},
      {Key(SDLK_TAB), "\t"},
      {Key(SDLK_TAB, KMOD_LSHIFT), Ext(15)},
      {Key(SDLK_a, KMOD_LCTRL), "\x01"},
      {Key(SDLK_z, KMOD_RCTRL), "\x1a"},
      {Key(SDLK_UP), Ext(72)},
      {Key(SDLK_DELETE), Ext(83)},
      {Key(SDLK_PAGEDOWN), Ext(81)},
      {Key(SDLK_F1), Ext(59)},
      {Key(SDLK_F10), Ext(68)},
      {Key(SDLK_F11), Ext(133)},
      {Key(SDLK_F12), Ext(134)},
      {Key(SDLK_F1, KMOD_LSHIFT), Ext(84)},
      {Key(SDLK_LEFT, KMOD_LCTRL), Ext(115)},
      {Key(SDLK_KP_8), Ext(72)},                    // keypad, NumLock off
      {Key(SDLK_KP_PERIOD), Ext(83)},
      {Key(SDLK_KP_8, KMOD_NUM), ""},               // NumLock on: a digit, typed as text
      {Key(SDLK_q, KMOD_LALT, SDL_SCANCODE_Q), Ext(16)},
      {Key(SDLK_a, KMOD_LALT, SDL_SCANCODE_Q), Ext(16)},  // Alt goes by the key's place
      {Key(SDLK_m, KMOD_LALT, SDL_SCANCODE_M), Ext(50)},
      {Key(SDLK_1, KMOD_LALT, SDL_SCANCODE_1), Ext(120)},
      {Key(SDLK_F4, KMOD_LALT), Ext(107)},
      {Key(SDLK_RETURN, KMOD_LALT), ""},             // full screen: the window's, not the program's
      {Key(SDLK_a), ""},                             // printable keys come as text
      {Key(SDLK_LSHIFT, KMOD_LSHIFT), ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    platform::KeyTranslator t;
    EXPECT_EQ(t.KeyDown(c.key), c.keystroke) << SDL_GetKeyName(c.key.sym) << " mod " << c.key.mod;
  }
  EXPECT_TRUE(platform::IsFullscreenToggle(Key(SDLK_RETURN, KMOD_RALT)));
}

TEST(WindowKeys, TextIsTypedInCodePage437AndNeverTwice) {
  platform::KeyTranslator t;
  using Keys = std::vector<std::string>;
  t.KeyDown(Key(SDLK_a));
  EXPECT_EQ(t.Text("a"), Keys{"a"});
  t.KeyDown(Key(SDLK_e));
  EXPECT_EQ(t.Text("é€ñ"), (Keys{"\x82", "\xa4"}));  // no euro sign in the code page
  t.KeyDown(Key(SDLK_m));
  EXPECT_EQ(t.Text("\u266a\u2022\u2302"), Keys{});  // symbols of control codes are not those keys
  // A key that made its own keystroke types no text as well.
  t.KeyDown(Key(SDLK_x, KMOD_LALT, SDL_SCANCODE_X));
  EXPECT_EQ(t.Text("x"), Keys{});
  t.KeyDown(Key(SDLK_c, KMOD_LCTRL));
  EXPECT_EQ(t.Text("c"), Keys{});
  t.KeyDown(Key(SDLK_2, KMOD_LSHIFT));
  EXPECT_EQ(t.Text("@"), Keys{"@"});
}

TEST(WindowKeys, TheBufferHoldsFifteenAndDropsTheRest) {
  platform::KeyBuffer buffer;
  for (int i = 0; i < 20; ++i) buffer.Push(std::string(1, static_cast<char>('a' + i)));
  std::string taken;
  while (!buffer.Empty()) taken += buffer.Pop();
  EXPECT_EQ(taken, "abcdefghijklmno");
  EXPECT_EQ(buffer.Pop(), "");
}

TEST(WindowPicture, FillsTheWindowAt4To3) {
  const struct {
    int w, h;
    bool integer;
    SDL_Rect rect;
    // clang-format off
  } cases[] = {
      {1280, 960, false, {0, 0, 1280, 960}},    {1000, 500, false, {166, 0, 667, 500}},
      {800, 800, false, {0, 100, 800, 600}},    {1920, 1080, false, {240, 0, 1440, 1080}},
      {1920, 1080, true, {320, 15, 1280, 1050}}, {2560, 1440, true, {320, 20, 1920, 1400}},
      {640, 480, true, {0, 65, 640, 350}},
      {1280, 960, true, {0, 130, 1280, 700}},  // none near 4:3: the largest of the nearest
      {400, 300, true, {0, 0, 400, 300}},      // no whole multiple fits: the plain fit
      {1728, 972, true, {224, 136, 1280, 700}},  // the default window's room on 1920 x 1080
      {3840, 2160, true, {320, 30, 3200, 2100}}, // the largest near 4:3, not the nearest
  };
  // clang-format on
  for (const auto& c : cases) {
    const SDL_Rect r = platform::PictureRect(c.w, c.h, c.integer);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.rect.x, c.rect.y, c.rect.w, c.rect.h}))
        << c.w << " x " << c.h << (c.integer ? " integer" : "");
  }
  // One line where no whole multiple near 4:3 fits; none where one does or none fits at all.
  const struct {
    int w, h;
    std::string note;
  } notes[] = {
      {1280, 700,
       "--integer-scaling: no whole multiple of 640 x 350 near 4:3 fits 1280 x 700; the nearest is 2 x 2, "
       "1280 x 700 at 1.83:1"},
      {1280, 960,
       "--integer-scaling: no whole multiple of 640 x 350 near 4:3 fits 1280 x 960; the nearest is 2 x 2, "
       "1280 x 700 at 1.83:1"},
      {1920, 1080, ""},
      {400, 300, ""},
  };
  for (const auto& n : notes) EXPECT_EQ(platform::IntegerScalingNote(n.w, n.h), n.note) << n.w << " x " << n.h;
}

TEST(WindowPicture, TheFirstWindowFitsTheScreen) {
  const struct {
    int scale;
    bool integer;
    int usableW, usableH;
    int w, h;
    bool noted;
    // clang-format off
  } cases[] = {
      {0, false, 1024, 768, 640, 480, false},    {0, false, 1920, 1080, 1280, 960, false},
      {0, true, 1920, 1080, 1280, 700, false},   // whole multiples near 4:3 need 1050 rows
      {0, true, 1920, 1200, 1280, 1050, false},  {0, true, 1024, 768, 640, 350, false},
      {0, false, 600, 400, 480, 360, false},     {0, false, 0, 0, 640, 480, false},
      {2, false, 1920, 1080, 1280, 960, false},  {3, false, 1920, 1080, 1280, 960, true},
      {16, true, 1920, 1080, 1280, 960, true},   {1, false, 600, 400, 533, 400, true},
      {4, false, 0, 0, 2560, 1920, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string note;
    const SDL_Point size = platform::FirstWindowSize(c.scale, c.integer, c.usableW, c.usableH, note);
    const std::string what = "--scale " + std::to_string(c.scale) + (c.integer ? " integer" : "") + " on " +
                             std::to_string(c.usableW) + " x " + std::to_string(c.usableH);
    EXPECT_EQ((std::vector<int>{size.x, size.y}), (std::vector<int>{c.w, c.h})) << what;
    EXPECT_EQ(!note.empty(), c.noted) << what << ": " << note;
    if (c.integer && c.scale == 0) {
      const SDL_Rect picture = platform::PictureRect(size.x, size.y, true);
      EXPECT_EQ((std::vector<int>{picture.w, picture.h}), (std::vector<int>{size.x, size.y})) << what << " filled";
    }
  }
  std::string note;
  platform::FirstWindowSize(3, false, 1920, 1080, note);
  EXPECT_EQ(note, "--scale 3 does not fit the screen's usable 1920 x 1080; the window is --scale 2, 1280 x 960");
}

// The first picture is what the program drew before its first wait, not the
// blank page it started from, and the sound device starts after it: one
// present before the first key poll, for a program that draws, waits on the
// clock and then reads the keyboard.
TEST(WindowStart, TheFirstPictureIsWhatTheProgramDrewBeforeItsFirstWait) {
  virtualx::Server server;
  if (const std::string why = server.Start({"Xvfb"}); !why.empty()) GTEST_SKIP() << why;
  const std::filesystem::path log = testing::TempDir() + "first_picture-" + std::to_string(getpid()) + ".log";
  setenv("KAVELIN_FRAME_LOG", log.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);  // should an earlier test have left SDL's sound on the disk driver
  auto program = [] {
    console::Reset();
    console::SetColours(15, 1);
    console::ClearScreen();
    console::PrintText({std::string("TITLE")}, true);
    console::MoveCursor(std::nullopt, std::nullopt, false);  // no blink to present meanwhile
    const double start = platform::TimeOfDay();
    platform::ReadClockUntil([start](double reading) { return reading - start >= 0.3 || reading < start; });
    platform::NextKey();
  };
  testing::internal::CaptureStderr();
  const int status = platform::RunWindowed(platform::WindowOptions{}, program, SOUNDS::Player(), nullptr);
  const std::string errors = testing::internal::GetCapturedStderr();
  unsetenv("KAVELIN_FRAME_LOG");
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  std::ifstream in(log);
  std::vector<std::string> events;
  for (std::string line; std::getline(in, line);) events.push_back(line.substr(line.find(' ') + 1));
  std::filesystem::remove(log);
  EXPECT_EQ(status, 0) << errors;
  const auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    }
    return -1L;
  };
  const long poll = at("first-poll");
  ASSERT_GE(poll, 0) << errors;
  EXPECT_EQ(std::count_if(events.begin(), events.begin() + poll,
                          [](const std::string& e) { return e.rfind("drawn", 0) == 0; }),
            1)
      << testing::PrintToString(events);
  if (errors.find("sound is off") == std::string::npos) {
    EXPECT_GT(at("sound-ready"), at("first-present"));
  }
}

constexpr int kW = platform::kPixelWidth;
constexpr int kH = platform::kPixelHeight;

std::vector<uint32_t> Scaled(const platform::PictureScaler& s, const std::vector<uint32_t>& picture) {
  const platform::PixelRect all = s.Reach(0, 0, kW, kH);  // the whole output
  std::vector<uint32_t> out(static_cast<size_t>(all.w) * all.h);
  s.Scale(picture.data(), all, out.data(), all.w);
  return out;
}

TEST(WindowPicture, ScalingIsSharp) {
  // Stripes of one pixel: each seam blends at most one output pixel, however
  // large the scale, where plain smoothing would blur across several.
  std::vector<uint32_t> picture(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) picture[static_cast<size_t>(y) * kW + x] = (x % 2) ? 0xFFFFFF : 0x0000AA;
  }
  for (const int width : {700, 853, 1280, 1707, 2880}) {
    platform::PictureScaler s(kW, kH);
    s.Configure(width, width * 3 / 4, false);
    const auto out = Scaled(s, picture);
    int blended = 0;
    for (int x = 0; x < width; ++x) blended += out[x] != 0xFFFFFF && out[x] != 0x0000AA;
    EXPECT_LE(blended, kW - 1) << width;  // one per seam at most
    if (width % kW == 0) {
      EXPECT_EQ(blended, 0) << width;
    }
  }
  // Whole multiples only: every output pixel is a source pixel, each one repeated alike.
  platform::PictureScaler s(kW, kH);
  s.Configure(kW * 2, kH * 3, true);
  const auto out = Scaled(s, picture);
  for (int x = 0; x < kW * 2; ++x) ASSERT_EQ(out[x], picture[x / 2]) << x;
}

TEST(WindowPicture, APartialRedrawCoversEveryPixelThatChanged) {
  std::mt19937 random(7);
  std::vector<uint32_t> picture(static_cast<size_t>(kW) * kH);
  for (auto& p : picture) p = random() & 0xFFFFFF;
  for (const auto& [w, h, nearest] :
       {std::tuple{853, 640, false}, std::tuple{1280, 1050, true}, std::tuple{500, 375, false}}) {
    platform::PictureScaler s(kW, kH);
    s.Configure(w, h, nearest);
    const auto before = Scaled(s, picture);
    for (int trial = 0; trial < 20; ++trial) {
      const int x0 = static_cast<int>(random() % kW), y0 = static_cast<int>(random() % kH);
      const int x1 = std::min(kW, x0 + 1 + static_cast<int>(random() % 16));
      const int y1 = std::min(kH, y0 + 1 + static_cast<int>(random() % 14));
      auto changed = picture;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) changed[static_cast<size_t>(y) * kW + x] ^= 0x808080;
      }
      const auto after = Scaled(s, changed);
      const platform::PixelRect r = s.Reach(x0, y0, x1, y1);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const size_t i = static_cast<size_t>(y) * w + x;
          if (before[i] == after[i]) continue;
          ASSERT_TRUE(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
              << w << " x " << h << ": pixel " << x << "," << y << " outside the redrawn part";
        }
      }
    }
  }
}

// ---- The frontend under a virtual X server.

std::string Capture(const std::string& command, int* status = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int ended = pclose(pipe);
  if (status) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  return out;
}

// A window's picture from xwd: width, height and 0xRRGGBB pixels.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool ReadXwd(const std::string& data, Shot& shot) {
  if (data.size() < 100) return false;
  const auto word = [&](size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * i;
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  const uint32_t headerSize = word(0), width = word(4), height = word(5), byteOrder = word(7);
  const uint32_t bitsPerPixel = word(11), bytesPerLine = word(12), colours = word(19);
  if (bitsPerPixel != 32) return false;
  const size_t start = headerSize + static_cast<size_t>(colours) * 12;
  if (data.size() < start + static_cast<size_t>(bytesPerLine) * height) return false;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + start + y * bytesPerLine + 4 * x;
      shot.pixels[y * width + x] = byteOrder == 0 ? (p[2] << 16 | p[1] << 8 | p[0]) : (p[1] << 16 | p[2] << 8 | p[3]);
    }
  }
  return true;
}

class VirtualDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = server.Start({"Xvfb", "xdotool", "xwd"}); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override { server.Stop(); }

  // Runs an X tool, bounded so that one that never gets its answer cannot hang
  // the test, and notes in the trace how long it took and what it answered.
  std::string X(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::string out = Capture("DISPLAY=" + server.display() + " timeout 20 " + command + " 2>/dev/null", &status);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::lock_guard<std::mutex> lock(traceLock);
    trace += command + ": exit " + std::to_string(status) + " after " + std::to_string(ms.count()) + " ms, " +
             std::to_string(out.size()) + " bytes";
    if (out.size() < 200) trace += " \"" + out + "\"";
    if (status == 124) toolTimedOut = true;
    trace += "\n";
    return out;
  }

  // Waits until the program is reading keys: typing before that would test the
  // machine's start-up speed, not the keyboard.
  void AwaitProgram() {
    const auto start = std::chrono::steady_clock::now();
    while (!echoReady && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(traceLock);
    trace +=
        "program ready after " +
        std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()) +
        " ms\n";
  }

  std::string Trace() {
    std::lock_guard<std::mutex> lock(traceLock);
    return trace;
  }

  void Note(const std::string& line) {
    std::lock_guard<std::mutex> lock(traceLock);
    trace += line + "\n";
  }

  // The program's window, with the keyboard's focus asked for again until the
  // server reports it, rather than one wait that may never end.
  std::string FocusedWindow() {
    const std::string window = X("xdotool search --sync --onlyvisible --name '^KAVELIN$' | head -1");
    const std::string id = window.substr(0, window.find('\n'));
    Focus(id);
    return id;
  }

  void Focus(const std::string& id) {
    virtualx::FocusWindow([this](const std::string& command) { return X(command); }, id);
  }

  // Runs the echo program in a window while outside() works on it from another
  // thread; a run in which an X tool hit its time limit says the machine stalled,
  // not the program, and is tried once more on a new server.
  int RunWindowWith(const std::function<void()>& outside, std::string& errors) {
    int status = 0;
    for (int attempt = 1;; ++attempt) {
      toolTimedOut = false;
      echoReady = false;
      std::thread other(outside);
      testing::internal::CaptureStderr();
      std::vector<std::string> args = {"kavelin", "--no-sound", "--printer", "/dev/null"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      status = platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), EchoProgram, SOUNDS::Player());
      other.join();
      errors = testing::internal::GetCapturedStderr();
      if (!toolTimedOut || attempt == 2) return status;
      server.Stop();
      if (!server.Start({}).empty()) return status;
      Note("-- again on a new server");
    }
  }

  // Waits, bounded, until the window shows or hides the mouse pointer.
  bool AwaitPointer(bool shown) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      if ((SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) == shown) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  virtualx::Server server;
  std::mutex traceLock;
  std::string trace;
  std::atomic<bool> toolTimedOut{false};
};

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
  }
  return true;
}

TEST_F(VirtualDisplay, TypedKeysReachTheProgramAndThePictureIs4To3) {
  Shot shot, resized;
  std::atomic<bool> shotOk{false}, resizedOk{false};
  int status = 0;
  std::string errors;
  // An X tool that ran into its time limit says the machine stalled, not the
  // program: the whole run is tried once more on a new server.
  for (int attempt = 1;; ++attempt) {
    shotOk = resizedOk = false;
    toolTimedOut = false;
    echoReady = false;
    std::thread typist([&] {
      AwaitProgram();
      const std::string window = X("xdotool search --sync --onlyvisible --name '^KAVELIN$' | head -1");
      const std::string id = window.substr(0, window.find('\n'));
      Focus(id);
      X("xdotool type --delay 20 'hi'");
      X("xdotool key --delay 20 Up F1 alt+Return ctrl+a shift+Tab KP_Home");  // Alt+Enter is the window's
      std::this_thread::sleep_for(std::chrono::milliseconds(300));            // a present at most a frame later
      shotOk = ReadXwd(X("xwd -silent -id " + id), shot);
      X("xdotool windowmove --sync " + id + " 0 0 windowsize --sync " + id + " 1000 500");  // all on screen
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      resizedOk = ReadXwd(X("xwd -silent -id " + id), resized);
      X("xdotool key Escape");
    });
    testing::internal::CaptureStderr();
    status = [] {
      std::vector<std::string> args = {"kavelin", "--no-sound", "--printer", "/dev/null"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      return platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), EchoProgram, SOUNDS::Player());
    }();
    typist.join();
    errors = testing::internal::GetCapturedStderr();
    if (!toolTimedOut || attempt == 2) break;
    server.Stop();
    const std::string why = server.Start({});
    ASSERT_EQ(why, "") << Trace();
    std::lock_guard<std::mutex> lock(traceLock);
    trace += "-- again on a new server\n";
  }
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(echoedKeys, (std::vector<std::string>{"h", "i", Ext(72), Ext(59), "\x01", Ext(15), Ext(71), "\x1b"}))
      << Trace() << errors;

  // The window: the default 640 x 480 on this 1024 x 768 screen, the blue page
  // filling it at 4:3; white text drawn sharply; the letterbox bars black.
  ASSERT_TRUE(shotOk) << Trace();
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_TRUE(Near(shot.At(320, 470), 0x0000AA)) << std::hex << shot.At(320, 470);
  EXPECT_TRUE(Near(shot.At(0, 0), 0x0000AA)) << std::hex << shot.At(0, 0);
  int white = 0, blue = 0;
  for (uint32_t p : shot.pixels) {
    white += Near(p, 0xFFFFFF);
    blue += Near(p, 0x0000AA);
  }
  EXPECT_GT(white, 200);                                                     // "READY" and the keys
  EXPECT_GT(white + blue, static_cast<int>(shot.pixels.size()) * 98 / 100);  // sharp: few blends

  ASSERT_TRUE(resizedOk) << Trace();
  ASSERT_EQ(resized.width, 1000);
  ASSERT_EQ(resized.height, 500);
  // 666 x 500 in the middle: black bars of 167 pixels either side.
  EXPECT_TRUE(Near(resized.At(100, 250), 0));
  EXPECT_TRUE(Near(resized.At(900, 250), 0));
  EXPECT_TRUE(Near(resized.At(170, 490), 0x0000AA));
  EXPECT_TRUE(Near(resized.At(830, 10), 0x0000AA));
}

TEST_F(VirtualDisplay, ClosingTheWindowEndsTheProgramCleanly) {
  echoReady = false;
  std::thread closer([&] {
    AwaitProgram();  // the window is up before the program starts
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  testing::internal::CaptureStderr();
  std::vector<std::string> args = {"kavelin", "--no-sound", "--printer", "/dev/null"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  const auto start = std::chrono::steady_clock::now();
  const int status = platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), EchoProgram, SOUNDS::Player());
  closer.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // not the program's own time-out
  EXPECT_EQ(platform::CurrentHost(), nullptr);
}

// Two pictures of the window alike but for the blinking cursor.
std::string Alike(const Shot& a, const Shot& b) {
  if (a.width != b.width || a.height != b.height) {
    return std::to_string(b.width) + " x " + std::to_string(b.height) + " for " + std::to_string(a.width) + " x " +
           std::to_string(a.height);
  }
  size_t differ = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) differ += a.pixels[i] != b.pixels[i];
  return differ <= 64 ? "" : std::to_string(differ) + " pixels differ";
}

TEST_F(VirtualDisplay, AnUncoveredWindowAndOneThatChangedModeAreDrawnWhole) {
  Shot before, mapped, uncovered, full, windowed;
  bool shotsOk = false, pointerShown = false, pointerRested = false, hiddenInFull = false;
  std::string errors;
  const int status = RunWindowWith(
      [&] {
        shotsOk = pointerShown = pointerRested = hiddenInFull = false;
        AwaitProgram();
        const std::string id = FocusedWindow();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a present at most a frame later
        bool ok = ReadXwd(X("xwd -silent -id " + id), before);
        X("xdotool windowunmap --sync " + id);
        X("xdotool windowmap --sync " + id);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ReadXwd(X("xwd -silent -id " + id), mapped) && ok;
        // Moved nearly off the screen and back: only the server's exposure says
        // that the part which was off needs drawing again.
        const std::string place = X("xdotool getwindowgeometry --shell " + id);
        const auto value = [&](const char* name) {
          const size_t at = place.find(name);
          return at == std::string::npos ? 0 : std::atoi(place.c_str() + at + std::strlen(name));
        };
        X("xdotool windowmove --sync " + id + " 1000 740");
        X("xdotool windowmove --sync " + id + " " + std::to_string(value("X=")) + " " + std::to_string(value("Y=")));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ReadXwd(X("xwd -silent -id " + id), uncovered) && ok;
        // The pointer: shown while it moves, hidden once it rests.
        X("xdotool mousemove --window " + id + " 50 50");
        pointerShown = AwaitPointer(true);
        pointerRested = pointerShown && AwaitPointer(false);
        // Alt+Enter with no window manager to carry it out: the window stays as it
        // was, and the picture with it.
        Focus(id);
        X("xdotool key alt+Return");
        X("xdotool mousemove --window " + id + " 60 60");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hiddenInFull = SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
        ok = ReadXwd(X("xwd -silent -id " + id), full) && ok;
        X("xdotool key alt+Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ReadXwd(X("xwd -silent -id " + id), windowed) && ok;
        shotsOk = ok;
        X("xdotool key Escape");
      },
      errors);
  EXPECT_EQ(status, 0) << errors;
  ASSERT_TRUE(shotsOk) << Trace();
  EXPECT_EQ(Alike(before, mapped), "") << "unmapped and mapped again\n" << Trace();
  EXPECT_EQ(Alike(before, uncovered), "") << "moved off the screen and back\n" << Trace();
  EXPECT_EQ(Alike(before, full), "") << "full screen asked for\n" << Trace();
  EXPECT_EQ(Alike(before, windowed), "") << "and back\n" << Trace();
  EXPECT_TRUE(pointerShown) << Trace();
  EXPECT_TRUE(pointerRested) << Trace();
  EXPECT_TRUE(hiddenInFull) << Trace();
}

// The window's picture kept up by drawing only what changed is the picture drawn
// whole: in software, and through a renderer where the server gives one.
TEST_F(VirtualDisplay, APictureDrawnInPartsIsThePictureDrawnWhole) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the window has it on X
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const std::function<void()> steps[] = {
      [] { console::PrintText({std::string("READY")}, true); },
      [] { console::PrintText({std::string("y")}, false); },
      [] {
        console::MoveCursor(25, 79);
        console::PrintText({std::string("END")}, false);
      },
      [] { console::MoveCursor(12, 40, true, 0, 13); },
      [] {
        console::SetScreenMode(9);
        console::DrawLine(0, 0, 639, 349, 14);
      },
      [] { console::DrawBox(300, 10, 310, 340, 12); },
      [] {
        console::MoveCursor(3, 3);
        console::PrintText({std::string("NINE")}, false);
      },
  };
  for (const auto choice : {platform::PictureChoice::kSoftware, platform::PictureChoice::kRenderer}) {
    const bool software = choice == platform::PictureChoice::kSoftware;
#if defined(__SANITIZE_ADDRESS__)
    // The GL drivers behind a renderer keep allocations past their unloading,
    // which the leak checker reports from a module it can no longer name: the
    // renderer's half runs in the build without sanitizers.
    if (!software) continue;
#endif
    SDL_Window* window = SDL_CreateWindow("KAVELIN", 0, 0, 853, 640, 0);  // no whole multiple: seams blend
    ASSERT_NE(window, nullptr) << SDL_GetError();
    platform::WindowPicture picture;
    std::string note;
    ASSERT_TRUE(picture.Open(window, choice, false, note)) << note;
    if (!software && picture.Path() != platform::PicturePath::kRenderer) {
      std::cout << "no renderer on this server (" << note << "): the software path alone\n";
      picture.Close();
      SDL_DestroyWindow(window);
      continue;
    }
    console::Reset();
    platform::PageChanges changes;
    std::vector<uint32_t> page;
    const auto show = [&](bool cursorOn, bool all) {
      if (all) changes.Forget();
      const auto& bands = changes.Look(cursorOn);
      for (const platform::PixelRect& band : bands) platform::RenderArea(page, band, cursorOn);
      picture.Show(page, bands, all, 0, 0);
    };
    show(true, true);
    std::vector<uint32_t> parts, whole;
    int w = 0, h = 0;
    for (size_t step = 0; step < std::size(steps); ++step) {
      steps[step]();
      for (const bool cursorOn : {false, true}) show(cursorOn, false);
      if (!software) continue;
      // In software, each step against the page scaled whole apart from the window.
      ASSERT_TRUE(picture.ReadBack(parts, w, h));
      std::vector<uint32_t> rendered;
      platform::RenderVisible(rendered, true);
      const SDL_Rect at = platform::PictureRect(w, h, false);
      platform::PictureScaler scaler(kW, kH);
      scaler.Configure(at.w, at.h, false);
      std::vector<uint32_t> expected(static_cast<size_t>(w) * h, 0);
      scaler.Scale(rendered.data(), {0, 0, at.w, at.h}, expected.data() + static_cast<size_t>(at.y) * w + at.x, w);
      ASSERT_EQ(std::mismatch(parts.begin(), parts.end(), expected.begin()).first - parts.begin(),
                static_cast<std::ptrdiff_t>(parts.size()))
          << "step " << step << " in software";
    }
    ASSERT_TRUE(picture.ReadBack(parts, w, h));
    show(true, true);
    ASSERT_TRUE(picture.ReadBack(whole, w, h));
    EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{853, 640}));
    const auto differ = std::mismatch(parts.begin(), parts.end(), whole.begin()).first - parts.begin();
    EXPECT_EQ(differ, static_cast<std::ptrdiff_t>(parts.size()))
        << (software ? "software" : "renderer") << ": pixel " << differ % w << "," << differ / w;
    picture.Close();
    SDL_DestroyWindow(window);
  }
  console::Reset();
  SDL_Quit();
}

// What the server shows of a window, as 0xRRGGBB rows.
std::vector<uint32_t> ServerPicture(Display* d, Window window, int width, int height) {
  std::vector<uint32_t> out;
  XImage* image = XGetImage(d, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
  }
  XDestroyImage(image);
  return out;
}

// A part of the window the server lost is sent again as the surface holds it,
// with a change made meanwhile, and only when it is said to be lost.
TEST_F(VirtualDisplay, AnExposedPartIsSentAgainAsDrawn) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("KAVELIN", 0, 0, 853, 640, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11);
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  const Window id = info.info.x11.window;
  platform::WindowPicture picture;
  std::string note;
  ASSERT_TRUE(picture.Open(window, platform::PictureChoice::kSoftware, false, note)) << note;
  console::Reset();
  console::PrintText({std::string("READY")}, true);
  platform::PageChanges changes;
  std::vector<uint32_t> page;
  const auto show = [&](bool all) {
    if (all) changes.Forget();
    const auto& bands = changes.Look(true);
    for (const platform::PixelRect& band : bands) platform::RenderArea(page, band, true);
    picture.Show(page, bands, all, 0, 0);
  };
  show(true);
  // The server loses a part across the picture's edge and the bar beside it.
  const auto lose = [&] {
    GC gc = XCreateGC(d, id, 0, nullptr);
    XSetForeground(d, gc, 0xFF0000);
    XFillRectangle(d, id, gc, 60, 0, 300, 200);
    XFreeGC(d, gc);
    XSync(d, False);
  };
  const auto red = [](const std::vector<uint32_t>& pixels) {
    return std::count(pixels.begin(), pixels.end(), 0xFF0000u);
  };
  lose();
  show(false);
  EXPECT_EQ(red(ServerPicture(d, id, 853, 640)), 300 * 200) << "sent again though no one said it was lost";
  const struct {
    SDL_Rect area;
    bool change;
    // clang-format off
  } cases[] = {
      {{60, 0, 300, 200}, false},
      {{0, 0, 400, 300}, true},           // with a change of the page under it
      {{-50, -50, 5000, 5000}, false},    // beyond the window: cut to it
  };
  // clang-format on
  for (const auto& c : cases) {
    lose();
    if (c.change) console::PrintText({std::string("y")}, false);
    picture.Exposed(c.area);
    ASSERT_TRUE(picture.HasExposed());
    show(false);
    EXPECT_FALSE(picture.HasExposed());
    std::vector<uint32_t> drawn;
    int w = 0, h = 0;
    ASSERT_TRUE(picture.ReadBack(drawn, w, h));
    const std::vector<uint32_t> shown = ServerPicture(d, id, w, h);
    ASSERT_EQ(shown.size(), drawn.size());
    const auto differ = std::mismatch(shown.begin(), shown.end(), drawn.begin()).first - shown.begin();
    EXPECT_EQ(differ, static_cast<std::ptrdiff_t>(shown.size()))
        << c.area.x << "," << c.area.y << ": pixel " << differ % w << "," << differ / w;
  }
  XCloseDisplay(d);
  picture.Close();
  SDL_DestroyWindow(window);
  console::Reset();
  SDL_Quit();
}

// A whole redraw sends the black bars with the picture: a window shrunk to one
// taller than 4:3 still holds the old, larger picture where its bars now are.
TEST_F(VirtualDisplay, AWholeRedrawSendsTheBarsAboveAndBelow) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("KAVELIN", 0, 0, 853, 640, SDL_WINDOW_RESIZABLE);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11);
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  platform::WindowPicture picture;
  std::string note;
  ASSERT_TRUE(picture.Open(window, platform::PictureChoice::kSoftware, false, note)) << note;
  console::Reset();
  console::SetColours(15, 1);
  console::ClearScreen();  // a blue page, all of the window
  platform::PageChanges changes;
  std::vector<uint32_t> page;
  const auto showWhole = [&] {
    changes.Forget();
    const auto& bands = changes.Look(true);
    for (const platform::PixelRect& band : bands) platform::RenderArea(page, band, true);
    picture.Show(page, bands, true, 0, 0);
  };
  showWhole();
  SDL_SetWindowSize(window, 600, 700);
  int w = 0, h = 0;
  for (int tries = 0; tries < 500 && (w != 600 || h != 700); ++tries) {
    SDL_PumpEvents();
    SDL_GetWindowSize(window, &w, &h);
    if (w != 600 || h != 700) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ((std::vector<int>{w, h}), (std::vector<int>{600, 700}));
  showWhole();
  XSync(d, False);
  const std::vector<uint32_t> shown = ServerPicture(d, info.info.x11.window, 600, 700);
  ASSERT_EQ(shown.size(), 600u * 700);
  const SDL_Rect at = platform::PictureRect(600, 700, false);  // 600 x 450, 125 rows above and below
  const auto blackRows = [&](int from, int to) {
    return std::all_of(shown.begin() + from * 600, shown.begin() + to * 600, [](uint32_t p) { return p == 0; });
  };
  EXPECT_TRUE(blackRows(0, at.y)) << "the bar above";
  EXPECT_TRUE(blackRows(at.y + at.h, 700)) << "the bar below";
  EXPECT_EQ(shown[static_cast<size_t>(at.y + at.h / 2) * 600 + 300], 0x0000AAu);
  XCloseDisplay(d);
  picture.Close();
  SDL_DestroyWindow(window);
  console::Reset();
  SDL_Quit();
}

// The window's icon as the server has it: width, height, then ARGB pixels.
std::vector<unsigned long> WindowIcon(const std::string& display, unsigned long window) {
  std::vector<unsigned long> icon;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return icon;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // format 32 comes as longs
    icon.assign(values, values + count);
  }
  if (data) XFree(data);
  XCloseDisplay(d);
  return icon;
}

TEST_F(VirtualDisplay, AWindowDestroyedByAnotherProgramIsClosedAndHasTheGamesIcon) {
  std::vector<unsigned long> icon;
  std::string errors;
  std::chrono::steady_clock::time_point closed;
  const int status = RunWindowWith(
      [&] {
        AwaitProgram();
        const std::string id = FocusedWindow();
        icon = WindowIcon(server.display(), std::strtoul(id.c_str(), nullptr, 10));
        closed = std::chrono::steady_clock::now();
        X("xdotool windowclose " + id);
      },
      errors);
  EXPECT_EQ(status, 0) << errors << Trace();
  EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(20));  // not the program's own time-out
  const std::vector<uint8_t> mark = platform::DrawIconMark(32);
  ASSERT_EQ(icon.size(), 2u + 32 * 32) << Trace();
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);
  for (size_t i = 0; i < 32 * 32; ++i) {
    const uint8_t* p = &mark[i * 4];
    const unsigned long argb = static_cast<unsigned long>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
    ASSERT_EQ(icon[2 + i] & 0xFFFFFFFFul, argb) << "pixel " << i;
  }
}

// The real program where no display is, as a user meets it: no window system
// named, or one named that is not there, and no driver forced.
TEST(NoDisplay, SaysSoInOneLineAndEndsAtOnce) {
  const std::string runtime = testing::TempDir() + "kavelin-no-display-" + std::to_string(getpid());
  mkdir(runtime.c_str(), 0700);  // a session directory with no display's socket in it
  // A display number far above those that servers of other tests take, with no server.
  int number = 6000 + getpid() % 1000;
  while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) {
    ++number;
  }
  // A sanitized build: the desktop bus library that SDL starts keeps a buffer to the end.
  const std::string suppressions = runtime + "/leaks.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  const std::string base = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
  const std::string session =
      " XDG_RUNTIME_DIR=" + runtime + " LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions;
  for (const std::string& env :
       {base + "-u DISPLAY" + session, base + session + " DISPLAY=:" + std::to_string(number)}) {
    int status = 0;
    const std::string out =
        Capture(env + " timeout 20 " + std::string(KAVELIN_BINARY) + " --no-sound --printer /dev/null 2>&1", &status);
    EXPECT_EQ(status, 1) << env << "\n" << out;  // 124: still running at the time limit
    EXPECT_EQ(out.rfind("kavelin: no display (", 0), 0u) << env << "\n" << out;
    EXPECT_NE(out.find("; --headless runs without one\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
  std::filesystem::remove_all(runtime);
}

TEST(Binary, DashHIsHelp) {
  int status = 0;
  const std::string out = Capture(std::string(KAVELIN_BINARY) + " -h 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.rfind("Usage: kavelin", 0), 0u) << out;
}

}  // namespace
