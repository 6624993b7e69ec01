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

#include "KAVELIN/game.h"
#include "KAVELIN/kavelin.h"
#include "MODULES/modules.h"
#include "SOUNDS/sounds.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "run_frontend.h"
#include "runtime/error.h"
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

// The game from its instructions on: the title's half minute of tunes, whose
// length follows the second it starts at, is the replay's own test's.
void FromTheInstructions() {
  KAVELIN::ResetProgram();
  KAVELIN::InstructionScreen();
  KAVELIN::PrepareGames();
  for (;;) {
    KAVELIN::BeginGame();
    KAVELIN::PlayGame();
  }
}

TEST(ReplayWindow, AGameRecordedInTheWindowReplaysHeadlessToItsLastPicture) {
  virtualx::Server server;
  if (const std::string why = server.Start({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
  const WindowScratch folder("replay-window");
  ASSERT_TRUE(folder.Made());
  const fs::path& scratch = folder.dir();
  const fs::path pictures = folder.pictures();

  std::string trace;
  const auto await = [&](const char* what, const std::function<bool()>& condition, int seconds) {
    return virtualx::Await(trace, what, condition, seconds);
  };
  const auto x = [&](const std::string& command) { return virtualx::FirstLineOf(server, command); };

  // Sound off, ready, and the first coordinates of KAVELIN 1: typed at once,
  // they wait in the keyboard buffer while the instructions' tune plays.
  Watcher::idle = false;
  std::atomic<bool> done{false};
  std::thread typist([&] {
    std::string id;
    for (int tries = 0; tries < 30 && id.empty(); ++tries) {
      id = x("xdotool search --sync --onlyvisible --name '^KAVELIN$'");
    }
    virtualx::FocusWindow(x, id);
    x("xdotool type --delay 50 nY12");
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
    // Ends the run once the screenshot is there, or the typist gave up.
    Watcher watcher(platform::CurrentHost(), 4, [&] { return done.load(); });
    platform::SetHost(&watcher);
    struct Restore {
      platform::Host* host;
      ~Restore() { platform::SetHost(host); }
    } restore{watcher.Inner()};
    FromTheInstructions();
  };
  testing::internal::CaptureStderr();
  const int status = Frontend({"--printer", "/dev/null", "--record", recording.string()}, game);
  typist.join();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << errors;
  const std::vector<fs::path> shots = Pictures(pictures);
  ASSERT_EQ(shots.size(), 1u) << trace << errors;

  const fs::path replayed = scratch / "replayed.png";
  ASSERT_EQ(Frontend({"--headless", "--replay", recording.string(), "--printer", "/dev/null", "--screenshot",
                      replayed.string()},
                     FromTheInstructions),
            0);
  EXPECT_TRUE(Slurp(shots[0]) == Slurp(replayed)) << "the replay's last picture is not the window's";
}

// A title and the first turns in small: a tune played out, a few seconds on
// the clock, then the board, which takes keys until the recording ends.
struct Marks {
  double firstReading = 0, boardReading = 0;  // the program's clock
  std::chrono::steady_clock::time_point first, board;
  std::atomic<bool> onBoard{false};
};
Marks marks;

void TitleAndTurns() {
  SOUNDS::Reset();
  marks.onBoard = false;
  marks.firstReading = platform::TimeOfDay();
  marks.first = std::chrono::steady_clock::now();
  SOUNDS::PlayMusic("MF T255 L16 O4 CDEFGAB>CDEFGAB");
  MODULES::PauseSeconds(3.5);
  while (platform::NextKey().empty()) {
  }
  marks.boardReading = platform::TimeOfDay();
  marks.board = std::chrono::steady_clock::now();
  marks.onBoard = true;
  for (;;) platform::NextKey();
}

TEST(ReplayWindow, APacedReplayKeepsTheRecordedPaceSilentlyAndAKeyEndsIt) {
  virtualx::Server server;
  if (const std::string why = server.Start({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
  char name[] = "/tmp/kavelin-replay-pace-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path scratch = name, rec = scratch / "game.rec", sound = scratch / "sound.raw";
  fs::create_directories(scratch / "config");
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);

  // Recorded headless: the board comes with the first key, and the game then
  // waits for the next one longer than the test does.
  ASSERT_EQ(Frontend({"--headless", "--keys", "n{wait 8}1", "--record", rec.string()}, TitleAndTurns), 0);
  const double recorded = marks.boardReading - marks.firstReading;
  ASSERT_GT(recorded, 4);

  // Replayed in the window, with a sound device that writes what it plays.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
  std::string trace;
  const auto x = [&](const std::string& command) { return virtualx::FirstLineOf(server, command); };
  std::chrono::steady_clock::time_point keyed{};
  std::atomic<bool> running{true};
  std::thread typist([&] {
    std::string id;
    while (running && id.empty()) id = x("xdotool search --onlyvisible --name '^KAVELIN$'");
    if (!running) return;
    virtualx::FocusWindow(x, id);
    // A replay that never gets there is ended by the key all the same.
    virtualx::Await(
        trace, "board", [&] { return marks.onBoard || !running; }, static_cast<int>(recorded * 2) + 3);
    if (!running) return;
    x("xdotool key x");
    keyed = std::chrono::steady_clock::now();
  });
  testing::internal::CaptureStderr();
  const int status = Frontend({"--replay", rec.string()}, TitleAndTurns);
  const auto ended = std::chrono::steady_clock::now();
  running = false;
  typist.join();
  const std::string errors = testing::internal::GetCapturedStderr();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("XDG_CONFIG_HOME");

  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors.find("--replay"), std::string::npos) << errors;  // in step
  ASSERT_TRUE(marks.onBoard) << trace << errors;
  const double replayed = std::chrono::duration<double>(marks.board - marks.first).count();
  EXPECT_NEAR(replayed, recorded, recorded * 0.02);
  EXPECT_LT(std::chrono::duration<double>(ended - keyed).count(), 1.0) << "the key did not end the replay";
  // The replay is silent: the device was given a speaker that plays nothing.
  const std::string played = Slurp(sound);
  EXPECT_FALSE(played.empty());
  EXPECT_EQ(played.find_first_not_of('\0'), std::string::npos) << "the replay sounded";
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace
