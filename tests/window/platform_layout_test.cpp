// Keyboard layouts: the top row types digits on layouts that give other
// characters there unshifted (French AZERTY), every other key follows the
// layout; once from key events and once through a window on a French X server.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SOUNDS/sounds.h"
#include "platform/frontend.h"
#include "platform/sdl/keyboard.h"
#include "platform_program.h"
#include "run_command.h"
#include "virtual_x.h"

extern char** environ;

namespace {

using Keys = std::vector<std::string>;

SDL_Keysym TopRow(int digit, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.scancode = digit == 0 ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + digit - 1);
  k.sym = digit == 0 ? SDLK_0 : SDLK_1 + digit - 1;  // SDL names these keys by their digits on every layout
  k.mod = mod;
  return k;
}

SDL_Keysym Other(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.scancode = code;
  k.sym = SDL_GetKeyFromScancode(code);
  k.mod = mod;
  return k;
}

TEST(KeyboardLayouts, TheTopRowAloneTypesDigitsAndEverythingElseTheLayoutsText) {
  const struct {
    SDL_Keysym key;
    const char* text;
    Keys keys;
  } cases[] = {
      // AZERTY's top row, unshifted.
      {TopRow(1), "&", {"1"}},
      {TopRow(2), "é", {"2"}},
      {TopRow(3), "\"", {"3"}},
      {TopRow(6), "-", {"6"}},
      {TopRow(7), "è", {"7"}},
      {TopRow(8), "_", {"8"}},  // not the "_" that skips an order
      {TopRow(9), "ç", {"9"}},
      {TopRow(0), "à", {"0"}},
      {TopRow(1, KMOD_CAPS), "&", {"1"}},
      {TopRow(1, KMOD_NUM), "&", {"1"}},
      // Shifted, AZERTY gives the digits itself; QWERTY its symbols.
      {TopRow(1, KMOD_LSHIFT), "1", {"1"}},
      {TopRow(8, KMOD_RSHIFT), "*", {"*"}},
      // AltGr keeps the layout's third level.
      {TopRow(0, KMOD_RALT), "@", {"@"}},
      {TopRow(8, KMOD_MODE), "\\", {"\\"}},
      // QWERTY's digits are digits already.
      {TopRow(5), "5", {"5"}},
      // The rest of the keyboard follows the layout.
      {Other(SDL_SCANCODE_Q), "a", {"a"}},
      {Other(SDL_SCANCODE_MINUS), ")", {")"}},
      {Other(SDL_SCANCODE_SLASH), "!", {"!"}},
      {Other(SDL_SCANCODE_KP_8, KMOD_NUM), "8", {"8"}},
  };
  for (const auto& c : cases) {
    platform::KeyTranslator t;
    EXPECT_EQ(t.KeyDown(c.key), "") << c.text;
    EXPECT_EQ(t.Text(c.text), c.keys) << SDL_GetScancodeName(c.key.scancode) << " mod " << c.key.mod << " " << c.text;
  }
  // The digit belongs to the text of its own key press only.
  platform::KeyTranslator t;
  t.KeyDown(TopRow(1));
  t.KeyDown(Other(SDL_SCANCODE_Q));
  EXPECT_EQ(t.Text("a"), Keys{"a"});
  t.KeyDown(TopRow(2));
  EXPECT_EQ(t.Text("é"), Keys{"2"});
  EXPECT_EQ(t.Text("é"), Keys{"\x82"});  // text that no key press of the top row announced
}

TEST(KeyboardLayouts, AFrenchDesktopTypesDigitsFromTheTopRow) {
  virtualx::Server server;
  if (const std::string why = server.Start({"Xvfb", "xdotool", "setxkbmap"}); !why.empty()) GTEST_SKIP() << why;
  std::string trace;
  const auto X = [&](const std::string& command) {
    const std::string out = testcommand::RunCommand("DISPLAY=" + server.display() + " timeout 20 " + command).out;
    trace += command + ": \"" + out + "\"\n";
    return out;
  };
  // The server forgets its layout when its last client leaves: one stays
  // connected while the layout is set and the program runs.
  struct Holder {
    pid_t pid = 0;
    ~Holder() {
      if (pid <= 0) return;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } holder;
  {
    std::vector<std::string> args = {"xdotool", "sleep", "300"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&holder.pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  }
  const auto layoutIsFrench = [&] { return X("setxkbmap -query").find("layout:     fr") != std::string::npos; };
  bool french = false;
  for (int tries = 0; tries < 100 && !french; ++tries) {
    X("setxkbmap fr");
    french = layoutIsFrench();
    if (!french) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(french) << trace;

  echoReady = false;
  std::thread typist([&] {
    const auto start = std::chrono::steady_clock::now();
    while (!echoReady && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string window = X("xdotool search --sync --onlyvisible --name '^KAVELIN$' | head -1");
    const std::string id = window.substr(0, window.find('\n'));
    virtualx::FocusWindow(X, id);
    // Each of these is the key of its keysym on the French layout, pressed as
    // a player would: the top row unshifted, then Shift and the top row's first
    // key, then two keys elsewhere.
    X("xdotool key --delay 20 ampersand eacute quotedbl apostrophe parenleft minus egrave underscore ccedilla agrave"
      " shift+ampersand a comma");
    X("xdotool key Escape");
  });
  testing::internal::CaptureStderr();
  std::vector<std::string> args = {"kavelin", "--no-sound", "--printer", "/dev/null"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  const int status = platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), EchoProgram, SOUNDS::Player());
  typist.join();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(layoutIsFrench()) << trace;
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(echoedKeys, (Keys{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1", "a", ",", "\x1b"}))
      << trace << errors;
}

}  // namespace
