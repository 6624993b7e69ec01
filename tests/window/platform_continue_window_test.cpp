// A game in a window under a virtual X server, closed in the middle and
// continued: the continued window shows the very picture the closed one showed,
// and the game plays on to the screen of the same game played in one go.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "kept_folder.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "run_frontend.h"
#include "test_files.h"
#include "virtual_x.h"
#include "window_scratch.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Pictures(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".png") found.push_back(entry.path());
  }
  // In the order saved: a name taken within the same second gets -2, -3, ...
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
  return found;
}

// Stands over the machine the program sees: says when the game, after `keys`
// keys, waits on the board for the next one.
class Watcher : public platform::Host {
 public:
  explicit Watcher(platform::Host* inner) : inner_(inner) {}
  std::string NextKey() override {
    std::string key = inner_->NextKey();
    if (!key.empty()) ++taken_;
    if (key.empty() && taken_ >= keys && platform::Video().mode == 9) idle = true;
    return key;
  }
  double TimeOfDay() override { return inner_->TimeOfDay(); }
  void KeepAlive() override { inner_->KeepAlive(); }
  void LetTimePass() override { inner_->LetTimePass(); }

  static inline std::atomic<bool> idle{false};
  static inline std::atomic<size_t> keys{0};

 private:
  platform::Host* inner_;
  size_t taken_ = 0;
};

void WatchedGame() {
  KAVELIN::ResetProgram();
  Watcher watcher(platform::CurrentHost());
  platform::MachineScope scope(&watcher, platform::Speaker(), platform::Printer());
  KAVELIN::Main();
}

void Game() {
  KAVELIN::ResetProgram();
  KAVELIN::Main();
}

TEST(ContinueWindow, AGameClosedAndContinuedShowsItsPictureAndPlaysOnToTheSameScreen) {
  virtualx::Server server;
  if (const std::string why = server.Start({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
  const WindowScratch folder("continue-window");
  ASSERT_TRUE(folder.Made());
  const fs::path& scratch = folder.dir();
  const fs::path pictures = folder.pictures();
  const fs::path kept = scratch / "state" / "kavelin" / "session.rec";
  const EnvVar state("XDG_STATE_HOME", (scratch / "state").string());

  std::string trace;
  const auto x = [&](const std::string& command) { return virtualx::FirstLineOf(server, command); };
  const auto findWindow = [&] {
    std::string id;
    for (int tries = 0; tries < 30 && id.empty(); ++tries) {
      id = x("xdotool search --sync --onlyvisible --name '^KAVELIN$'");
    }
    virtualx::FocusWindow(x, id);
    return id;
  };
  // Waits for the board after the keys, saves the picture and waits for it.
  const auto picture = [&](size_t count) {
    if (!virtualx::Await(
            trace, "board waiting for the next key", [] { return Watcher::idle.load(); }, 60))
      return;
    x("xdotool key ctrl+F5");
    virtualx::Await(
        trace, "screenshot", [&] { return Pictures(pictures).size() == count; }, 30);
  };

  // The title and the questions, played headless: the window starts on the board.
  const fs::path begun = scratch / "begun.rec";
  ASSERT_EQ(Frontend({"--headless", "--keys", "nY", "--record", begun.string()}, Game), 0);

  // The first window: two coordinates typed live, the picture, and the window closed.
  Watcher::idle = false;
  Watcher::keys = 4;
  std::thread first([&] {
    const std::string id = findWindow();
    x("xdotool type --delay 50 12");
    picture(1);
    x("xdotool windowclose " + id);
  });
  testing::internal::CaptureStderr();
  const int closed = Frontend({"--continue", begun.string(), "--printer", "/dev/null"}, WatchedGame);
  first.join();
  const std::string closedSaid = testing::internal::GetCapturedStderr();
  EXPECT_EQ(closed, 0) << closedSaid;
  EXPECT_NE(closedSaid.find("\nkavelin: the game is kept; kavelin --continue picks it up\n"), std::string::npos)
      << closedSaid << trace;
  ASSERT_TRUE(fs::exists(kept)) << trace;

  // The second: the same picture, then the turn played on, its picture, and the
  // game played to its end.
  Watcher::idle = false;
  std::thread second([&] {
    findWindow();
    picture(2);
    Watcher::idle = false;
    Watcher::keys = 8;
    x("xdotool type --delay 50 '3'");
    x("xdotool key --delay 50 Return Return y");
    picture(3);
    // On to the game's end: KAVELIN 2 fired on the station, and the combat status.
    Watcher::idle = false;
    Watcher::keys = 12;
    x("xdotool key --delay 50 Return asterisk Return y");
    picture(4);
    x("xdotool type x");
  });
  testing::internal::CaptureStderr();
  const int ended = Frontend({"--continue", "--printer", "/dev/null"}, WatchedGame);
  second.join();
  const std::string endedSaid = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ended, 0) << endedSaid;
  EXPECT_EQ(endedSaid.find("kept"), std::string::npos) << endedSaid << trace;
  EXPECT_FALSE(fs::exists(kept)) << "the game's own end leaves nothing kept";

  const std::vector<fs::path> shots = Pictures(pictures);
  ASSERT_EQ(shots.size(), 4u) << trace;
  EXPECT_TRUE(Slurp(shots[0]) == Slurp(shots[1])) << "the continued window does not show the closed one's picture";
  const fs::path whole = scratch / "whole.png";
  ASSERT_EQ(Frontend({"--headless", "--keys", "nY123{enter}{enter}y", "--printer", "/dev/null", "--screenshot",
                      whole.string()},
                     Game),
            0);
  EXPECT_TRUE(Slurp(shots[2]) == Slurp(whole)) << "the continued game's screen is not the game's in one go";
  EXPECT_FALSE(Slurp(shots[1]) == Slurp(shots[2]));
  const fs::path end = scratch / "end.png";
  ASSERT_EQ(Frontend({"--headless", "--keys", "nY123{enter}{enter}y{enter}*{enter}y", "--printer", "/dev/null",
                      "--screenshot", end.string()},
                     Game),
            0);
  EXPECT_TRUE(Slurp(shots[3]) == Slurp(end)) << "the continued game does not end as the game in one go";

  if (const char* keep = getenv("KAVELIN_CONTINUE_PICTURES")) {
    for (const fs::path& shot : shots) fs::copy_file(shot, fs::path(keep) / shot.filename());
  }
}

}  // namespace
