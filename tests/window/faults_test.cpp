// The machine failing under the whole program: no sound device, the window
// closed in the middle of a turn, the printer port refusing the chart, the
// clock passing midnight during the title and during a pause, and the files of
// a headless run failing, colliding, or being pipes that nobody opens.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KAVELIN/game.h"
#include "KAVELIN/kavelin.h"
#include "SOUNDS/sounds.h"
#include "console/console.h"
#include "env_var.h"
#include "game_turn_support.h"
#include "platform/frontend.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/output_file.h"
#include "platform/pc/keyscript.h"
#include "platform_program.h"
#include "run_frontend.h"
#include "runtime/error.h"
#include "virtual_x.h"

namespace {

using std::chrono::duration;
using std::chrono::steady_clock;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- Under a virtual X server.

class VirtualDisplayFaults : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = server_.Start({"Xvfb"}); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override { server_.Stop(); }

 private:
  virtualx::Server server_;
};

// A sound driver that cannot open: one line says sound is off, and the tone
// player runs on the wall clock, so a caller waiting on the full queue goes on.
TEST_F(VirtualDisplayFaults, NoSoundDeviceKeepsTheQueuePlayingOnTheWallClock) {
  setenv("SDL_AUDIODRIVER", "nosuchdevice", 1);
  double waited = 0;
  testing::internal::CaptureStderr();
  const int status = Frontend({"--printer", "/dev/null"}, [&] {
    console::Reset();
    SOUNDS::Reset();
    SOUNDS::PlayMusic("MB");
    const auto start = steady_clock::now();
    // 60 tones of 33 player ticks: all but the last 38 or so wait for room.
    for (int i = 0; i < 60; ++i) SOUNDS::PlayTone(440, 1);
    waited = duration<double>(steady_clock::now() - start).count();
  });
  const std::string errors = testing::internal::GetCapturedStderr();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(status, 0) << errors;
  EXPECT_NE(errors.find("sound is off"), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;  // one line
  // About 21 entries of 56.6 ms each had to play out first.
  EXPECT_GT(waited, 1.0);
  EXPECT_LT(waited, 4.0);
}

// The window closed while the player is typing the orders of a turn: the
// program ends as cleanly as by its own exits.
TEST_F(VirtualDisplayFaults, ClosingTheWindowInTheMiddleOfATurnEndsCleanly) {
  std::atomic<bool> started{false}, ended{false};
  steady_clock::time_point start;
  std::thread player([&] {
    // The digits come as the window's text input; typing through the X server
    // is the other window tests' business, and needs the focus this one can lose.
    // They wait for the window to be up and the program started.
    const auto limit = steady_clock::now() + std::chrono::seconds(60);
    while (!started && steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const char* digit : {"1", "2"}) {
      SDL_Event text{};
      text.type = SDL_TEXTINPUT;
      text.text.windowID = 1;
      std::snprintf(text.text.text, sizeof text.text.text, "%s", digit);
      SDL_PushEvent(&text);
    }
    // The close waits until the game has taken both digits: on a busy machine
    // the game may reach the orders later than the digits come.
    const auto taken = steady_clock::now() + std::chrono::seconds(10);
    while (std::atomic_ref<float>(KAVELIN::game.kavelin[1].coord[1]).load() != 2.0f && steady_clock::now() < taken) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Closes until the program has gone; a close that comes too early, or an
    // event lost, then only costs another round.
    for (int round = 0; round < 300 && !ended; ++round) {
      SDL_Event close{};
      close.type = SDL_WINDOWEVENT;
      close.window.event = SDL_WINDOWEVENT_CLOSE;
      close.window.windowID = 1;
      SDL_PushEvent(&close);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  testing::internal::CaptureStderr();
  const int status = Frontend({"--no-sound", "--printer", "/dev/null"}, [&] {
    start = steady_clock::now();
    started = true;
    gameturn::StartGame();
    KAVELIN::PlayGame();
  });
  ended = true;
  player.join();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "kavelin: sound is off (--no-sound)\nkavelin: the game is kept; kavelin --continue picks it up\n");
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(20));
  // It was in the middle of the first KAVELIN's orders: x and y typed.
  EXPECT_EQ(KAVELIN::game.kavelin[1].coord[0], 1.0f);
  EXPECT_EQ(KAVELIN::game.kavelin[1].coord[1], 2.0f);
  EXPECT_EQ(platform::CurrentHost(), nullptr);
}

// ---- Headless: the whole program on a virtual clock.

// A headless machine that notes the virtual time of every key taken and of the
// read that finds the script at its end; a run that would hang stops instead.
class NotingHost : public testmachine::ScriptedMachine {
 public:
  NotingHost(double clock, const std::string& script) : ScriptedMachine(clock, script) {}
  std::string NextKey() override {
    try {
      std::string key = ScriptedMachine::NextKey();
      if (!key.empty()) taken.push_back(Seconds());
      return key;
    } catch (const runtime::ProgramEnd&) {
      end = Seconds();
      throw;
    }
  }
  double TimeOfDay() override {
    if (Elapsed() > std::chrono::minutes(5)) throw std::runtime_error("the program hangs");
    const double now = ScriptedMachine::TimeOfDay();
    if (now < last) passedMidnight = true;
    last = now;
    return now;
  }
  double Seconds() const { return duration<double>(Elapsed()).count(); }

  std::vector<double> taken;  // virtual seconds at each key taken
  double end = -1;            // virtual seconds at the read after the last key
  double last = -1;
  bool passedMidnight = false;
};

void RunProgram(NotingHost& host) { EXPECT_EQ(testmachine::RunProgram(host).status, 0); }

// Midnight passing at each second of the title. Its time goes to waits for room
// in the tone queue (its paces find their two seconds already gone), and those
// last as long as ever: the sound question comes when it does from the same
// second of another hour (the same tunes: the seed is the second modulo 100).
TEST(MidnightFaults, TheTitleKeepsItsPaceAcrossMidnight) {
  for (int s = 30; s < 60; ++s) {
    NotingHost noon(12 * 3600 + 40 + s, "");
    NotingHost midnight(23 * 3600 + 59 * 60 + s, "");
    RunProgram(noon);
    RunProgram(midnight);
    SCOPED_TRACE(testing::Message() << "23:59:" << s << ": " << midnight.end << " s, at noon " << noon.end << " s");
    ASSERT_GT(midnight.end, 10);  // reached the sound question
    if (midnight.end > 60 - s + 0.05) {
      EXPECT_TRUE(midnight.passedMidnight);
    }
    EXPECT_NEAR(midnight.end, noon.end, 0.01);
  }
}

// A fire order 0.3 s before midnight: its one-second pause ends at the first
// reading after midnight, and the orders go on.
TEST(MidnightFaults, APauseEndsAtMidnight) {
  const double start = 23 * 3600 + 59 * 60;  // 23:59:00
  NotingHost probe(start, "nY");
  RunProgram(probe);
  ASSERT_EQ(probe.taken.size(), 2u);
  const double wait = (24 * 3600 - 0.3) - start - probe.taken[1];
  ASSERT_GT(wait, 0);

  NotingHost host(start, "nY{wait " + std::to_string(wait) + "}*");
  RunProgram(host);
  ASSERT_EQ(host.taken.size(), 3u);
  EXPECT_NEAR(start + host.taken[2], 24 * 3600 - 0.3, 0.01);
  EXPECT_TRUE(host.passedMidnight);
  EXPECT_NEAR(host.end - host.taken[2], 0.3, 0.02);  // not the full second
  EXPECT_EQ(KAVELIN::game.kavelin[1].fired, 1.0f);
}

// The printer port the command line chooses, failing under the whole program:
// the game says its printer is not ready, sounds the alarm and goes on, and
// standard error says why in one line a chart.
TEST(PrinterFaults, APortThatRefusesTheChartLeavesTheGameRunning) {
  const std::filesystem::path dir = testing::TempDir() + "faults_printer-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string port;
    std::string reason;  // "": the chart is printed
  };
  // clang-format off
  const Case cases[] = {
      {(dir / "chart.txt").string(), ""},
      {"/dev/full", std::strerror(ENOSPC)},                                 // out of paper
      {(dir / "missing" / "chart.txt").string(), std::strerror(ENOENT)},  // unavailable
      {(dir / "missing").string() + "/", std::strerror(ENOENT)},          // a folder that is not there
      {fifo, "no program reads from it"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const std::string tones = (dir / "tones.txt").string();
    testing::internal::CaptureStderr();
    // Two charts: one at the first KAVELIN's x (the cursor goes on to its y), one
    // at the second's.
    const int status = Frontend({"--headless", "--keys", "nYp12p", "--printer", c.port, "--tones", tones}, [] {
      KAVELIN::ResetProgram();
      KAVELIN::Main();
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << errors;
    const std::string line = "kavelin: the chart was not printed: " + c.port + ": " + c.reason + "\n";
    EXPECT_EQ(errors, c.reason.empty() ? "" : line + line);
    EXPECT_EQ(Slurp(tones).find("tone 2700 ") != std::string::npos, !c.reason.empty());  // the alarm
    // After the chart, its pause and the help line, the orders still take keys.
    EXPECT_EQ(KAVELIN::game.kavelin[1].coord[1], 1.0f);
    EXPECT_EQ(KAVELIN::game.kavelin[1].coord[2], 2.0f);
    if (c.reason.empty()) {
      const std::string paper = Slurp(c.port);
      EXPECT_EQ(std::count(paper.begin(), paper.end(), '\f'), 2);  // both charts whole
    }
  }
  std::filesystem::remove_all(dir);
}

// ---- The files of a headless run.

class OutputFaults : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kavelin-outputs-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string At(const std::string& name) const { return (dir / name).string(); }
  std::filesystem::path dir;
};

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string errors;
};

// Runs the real program, its standard error kept, its files limited to
// fileSizeLimit bytes, with SIGXFSZ at its default (a write past the limit
// would end a program that did not hold it back).
Outcome RunKavelin(std::vector<std::string> args, const std::string& errorsPath, rlim_t fileSizeLimit = RLIM_INFINITY) {
  args.insert(args.begin(), KAVELIN_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  const auto limit = steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.errors = Slurp(errorsPath);
  std::filesystem::remove(errorsPath);
  return o;
}

// A write that fails part way (the file size limit, as `ulimit -f`) leaves the
// old file as it was, or no file, and no temporary file beside it.
TEST_F(OutputFaults, AWriteThatFailsLeavesTheOldFileAsItWas) {
  const std::filesystem::path out = std::filesystem::path(At("out"));
  std::filesystem::create_directories(out);
  // Every output of this run is over 1,000 bytes: the picture, 25 lines of 80,
  // and the title's tunes.
  for (const std::string option : {"--screenshot", "--screen-text", "--tones"}) {
    for (const bool existed : {true, false}) {
      SCOPED_TRACE(option + (existed ? " over a file" : " as a new file"));
      const std::string target = (out / "target").string();
      if (existed) std::ofstream(target) << "the old output";
      const Outcome o = RunKavelin({"--headless", "--keys", "nN", option, target}, At("errors"), 1000);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.errors, "kavelin: cannot write " + option + " " + target + ": " + std::strerror(EFBIG) + "\n");
      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(out)) left.push_back(e.path().filename().string());
      EXPECT_EQ(left, existed ? std::vector<std::string>{"target"} : std::vector<std::string>{});
      if (existed) {
        EXPECT_EQ(Slurp(target), "the old output");
      }
      std::filesystem::remove(target);
    }
  }
}

// The outcome of WriteOutputFile in a child that is not root (root may write
// anywhere): run as user, when the test runs as root, with its files limited to
// fileSizeLimit bytes. The child's reason, or "" when it wrote.
std::string WriteAsUser(const std::string& path, const std::string& bytes, uid_t user, rlim_t fileSizeLimit) {
  int reasons[2];
  if (pipe(reasons) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(reasons[0]);
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    std::string error;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))) {
      error = std::string("cannot become user ") + std::to_string(user) + ": " + std::strerror(errno);
    } else if (!platform::WriteOutputFile(path, bytes, error) && error.empty()) {
      error = "failed without a reason";
    }
    if (write(reasons[1], error.data(), error.size()) < 0) _exit(2);
    _exit(0);
  }
  close(reasons[1]);
  std::string reason;
  char buffer[256];
  for (ssize_t n; (n = read(reasons[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) reason.append(buffer, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(reasons[0]);
  waitpid(pid, nullptr, 0);
  return reason;
}

// A file that may be written in a folder that takes no new file (a shared
// folder owned by someone else) is written in place, its space reserved first:
// a write that cannot be whole (the size limit here, a full disk alike) leaves
// the old bytes as they were, and a shorter one leaves none of them behind.
TEST_F(OutputFaults, AFileInAFolderThatTakesNoNewFileIsWrittenWholeOrNotAtAll) {
  const uid_t user = getuid() == 0 ? 65534 : getuid();  // nobody, for root
  const std::filesystem::path shared = At("shared");
  const std::string target = (shared / "out").string();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  const struct {
    std::string bytes;
    rlim_t fileSizeLimit;
    std::string reason;  // "": written
  } cases[] = {
      {"new", RLIM_INFINITY, ""},
      {std::string(2000, 'x'), 1000, std::strerror(EFBIG)},
      {std::string(900, 'y'), 1000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 3) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    const std::string old = "the old output, longer than the new";
    std::ofstream(target) << old;
    ASSERT_EQ(chown(target.c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::string reason = WriteAsUser(target, c.bytes, user, c.fileSizeLimit);
    if (reason.rfind("cannot become user", 0) == 0) {
      chmod(shared.c_str(), 0755);
      GTEST_SKIP() << reason;
    }
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(Slurp(target), c.reason.empty() ? c.bytes : old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), std::filesystem::directory_iterator()), 1);
  }
  ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
}

// A full device: one line for each output, with the reason, and nothing else
// (no line of the PNG library's own).
TEST_F(OutputFaults, AFullDeviceGetsOneLineWithTheReasonForEachOutput) {
  const Outcome o = RunKavelin(
      {"--headless", "--keys", "nN", "--screenshot", "/dev/full", "--screen-text", "/dev/full", "--tones", "/dev/full"},
      At("errors"));
  EXPECT_EQ(o.status, 1);
  std::string expected;
  for (const char* option : {"--screenshot", "--screen-text", "--tones"}) {
    expected += std::string("kavelin: cannot write ") + option + " /dev/full: " + std::strerror(ENOSPC) + "\n";
  }
  EXPECT_EQ(o.errors, expected);
}

// Two paths naming one file are refused before the program starts, whatever
// the spelling: an output would replace the key script, the paper or another
// output. Streams (devices) may be named twice.
TEST_F(OutputFaults, PathsThatNameOneFileAreRefused) {
  const std::string keys = At("keys");
  std::ofstream(keys) << "{esc}";
  std::filesystem::create_hard_link(keys, At("hard"));
  std::filesystem::create_symlink(keys, At("soft"));
  std::filesystem::create_directories(At("sub"));
  const struct {
    std::vector<std::string> args;
    std::string first, second;  // the options named; none: accepted
  } cases[] = {
      {{"--keys-file", keys, "--screen-text", keys}, "--keys-file", "--screen-text"},
      {{"--keys-file", keys, "--tones", At("hard")}, "--keys-file", "--tones"},
      {{"--keys-file", keys, "--screenshot", At("soft")}, "--keys-file", "--screenshot"},
      {{"--keys-file", keys, "--printer", keys}, "--keys-file", "--printer"},
      {{"--keys", "a", "--screenshot", At("new"), "--screen-text", At("sub/../new")}, "--screenshot", "--screen-text"},
      {{"--keys", "a", "--printer", At("paper"), "--tones", At("./paper")}, "--printer", "--tones"},
      {{"--keys-file", keys, "--printer", "/dev/null", "--screen-text", "/dev/null", "--tones", "/dev/null"}, "", ""},
      {{"--keys-file", keys, "--screenshot", At("a"), "--screen-text", At("b"), "--tones", At("c")}, "", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(testing::PrintToString(args));
    args.insert(args.begin(), "--headless");
    bool ran = false;
    testing::internal::CaptureStderr();
    const int status = Frontend(args, [&] {
      ran = true;
      EchoProgram();
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Slurp(keys), "{esc}");
    if (c.first.empty()) {
      EXPECT_EQ(status, 0) << errors;
      EXPECT_TRUE(ran);
      continue;
    }
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(ran);
    EXPECT_EQ(errors.rfind("kavelin: " + c.first + " and " + c.second + " name the same file ", 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_FALSE(std::filesystem::exists(At("new")));
  }
}

// A pipe nobody opens, as an output or as the key script, ends the run with its
// ordinary error after a bounded wait (here the shorter bound tests may set);
// one that is opened gets the whole output.
TEST_F(OutputFaults, APipeNobodyOpensEndsTheRunAfterABoundedWait) {
  const std::string pipe = At("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::optional<EnvVar> shortBound(std::in_place, "KAVELIN_STREAM_TIMEOUT_MS", "300");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--keys", "{esc}", "--screen-text", pipe}, 1, "kavelin: cannot write --screen-text " + pipe + ": "},
      {{"--keys-file", pipe}, 2, "kavelin: cannot read --keys-file " + pipe + ": "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--headless");
    const auto start = steady_clock::now();
    testing::internal::CaptureStderr();
    const int status = Frontend(args, EchoProgram);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << errors;
    EXPECT_EQ(errors.rfind(c.says, 0), 0u) << errors;
    EXPECT_NE(errors.find("within 300 ms"), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(60));
  }
  shortBound.reset();  // the default bound: the reader comes well within it

  std::string read;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // after the run has begun to wait
    read = Slurp(pipe);
  });
  const int status = Frontend({"--headless", "--keys", "hi{esc}", "--screen-text", pipe}, EchoProgram);
  reader.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), 25);
  EXPECT_EQ(read.substr(81, 2), "hi");
}

// A key script is read up to its limit, 4 MB, and no further: an endless one is
// refused at once, with the limit in the message.
TEST_F(OutputFaults, AKeyScriptOverTheLimitIsRefused) {
  const std::string script = At("keys");
  std::ofstream(script) << "{esc}" << std::string(4194304 - 5, 'x');
  testing::internal::CaptureStderr();
  EXPECT_EQ(Frontend({"--headless", "--keys-file", script}, EchoProgram), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  std::ofstream(script, std::ios::app) << "x";
  testing::internal::CaptureStderr();
  EXPECT_EQ(Frontend({"--headless", "--keys-file", script}, EchoProgram), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kavelin: --keys-file " + script + " is longer than the limit of 4194304 bytes (4 MB) for a key script\n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(Frontend({"--headless", "--keys-file", "/dev/zero"}, EchoProgram), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("limit of 4194304 bytes"), std::string::npos);
}

}  // namespace
