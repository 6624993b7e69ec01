// A game played in a window under a virtual X server, typed into with xdotool
// and recorded, replays headless to the very picture the window's screenshot
// key saved of its last screen.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "runtime/error.h"
#include "virtual_x.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<fs::path> Pictures(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".png") found.push_back(entry.path());
  }
  return found;
}

// Stands over the machine in force: says when the game, after `keys` keys, waits
// for the next one on the board, and ends the run at a keyboard poll once `done`
// says so, as the window closing would.
class Watcher : public platform::Host {
 public:
  Watcher(platform::Host* inner, size_t keys, std::function<bool()> done)
      : inner_(inner), keys_(keys), done_(std::move(done)) {}
  std::string NextKey() override {
    if (done_()) throw runtime::ProgramEnd{runtime::ProgramEnd::Reason::kWindowClosed};
    std::string key = inner_->NextKey();
    if (!key.empty()) ++taken_;
    if (key.empty() && taken_ >= keys_ && platform::Video().mode == 9) idle = true;
    return key;
  }
  double TimeOfDay() override { return inner_->TimeOfDay(); }
  void KeepAlive() override { inner_->KeepAlive(); }
  void LetTimePass() override { inner_->LetTimePass(); }
  platform::Host* Inner() const { return inner_; }

  static inline std::atomic<bool> idle{false};

 private:
  platform::Host* inner_;
  size_t keys_;
  size_t taken_ = 0;
  std::function<bool()> done_;
};

int Frontend(std::vector<std::string> args, const std::function<void()>& program) {
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), program, SOUNDS::Player());
}

TEST(ReplayWindow, AGameRecordedInTheWindowReplaysHeadlessToItsLastPicture) {
  virtualx::Server server;
  if (const std::string why = server.Start({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
  char name[] = "/tmp/kavelin-replay-window-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path scratch = name, config = scratch / "config", pictures = scratch / "pictures";
  fs::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);

  std::string trace;
  const auto await = [&](const char* what, const std::function<bool()>& condition, int seconds) {
    return virtualx::Await(trace, what, condition, seconds);
  };
  const auto x = [&](const std::string& command) { return virtualx::FirstLineOf(server, command); };

  // Sound off, ready, and the first coordinates of KAVELIN 1: typed at once,
  // they wait in the keyboard buffer while the title runs.
  Watcher::idle = false;
  std::atomic<bool> done{false};
  std::thread typist([&] {
    std::string id;
    for (int tries = 0; tries < 30 && id.empty(); ++tries) {
      id = x("xdotool search --sync --onlyvisible --name '^KAVELIN$'");
    }
    virtualx::FocusWindow(x, id);
    x("xdotool type --delay 50 nY12");
    // The title runs half a minute before the questions.
    if (await(
            "board waiting for the next key", [] { return Watcher::idle.load(); }, 180)) {
      x("xdotool key ctrl+F5");
      await(
          "screenshot", [&] { return !Pictures(pictures).empty(); }, 30);
    }
    done = true;  // the run ends at the next poll
  });
  const fs::path recording = scratch / "game.rec";
  const auto game = [&] {
    KAVELIN::ResetProgram();
    // Ends the run once the screenshot is there, or the typist gave up.
    Watcher watcher(platform::CurrentHost(), 4, [&] { return done.load(); });
    platform::SetHost(&watcher);
    struct Restore {
      platform::Host* host;
      ~Restore() { platform::SetHost(host); }
    } restore{watcher.Inner()};
    KAVELIN::Main();
  };
  testing::internal::CaptureStderr();
  const int status = Frontend({"--printer", "/dev/null", "--record", recording.string()}, game);
  typist.join();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << errors;
  const std::vector<fs::path> shots = Pictures(pictures);
  ASSERT_EQ(shots.size(), 1u) << trace << errors;

  const fs::path replayed = scratch / "replayed.png";
  const auto plain = [] {
    KAVELIN::ResetProgram();
    KAVELIN::Main();
  };
  ASSERT_EQ(Frontend({"--headless", "--replay", recording.string(), "--printer", "/dev/null", "--screenshot",
                      replayed.string()},
                     plain),
            0);
  EXPECT_TRUE(Slurp(shots[0]) == Slurp(replayed)) << "the replay's last picture is not the window's";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace
