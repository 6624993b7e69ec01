// Ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end either frontend as a
// normal end does, outputs and printer included, with the status 128 + the
// signal; and a stop, by a signal or by closing the window, ends a print that
// waits for a stuck printer or spooler at once.
#include <SDL.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SOUNDS/sounds.h"
#include "console/console.h"
#include "env_var.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/stop_signals.h"
#include "virtual_x.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits, within a generous bound, for a condition; true when it came.
bool AwaitCondition(const std::function<bool()>& condition, Clock::duration bound = seconds(20)) {
  const auto deadline = Clock::now() + bound;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// A process has gone once it is no more, or a zombie nobody has reaped yet.
bool Ends(pid_t pid) {
  return pid > 0 && AwaitCondition(
                        [&] {
                          const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
                          const size_t paren = stat.rfind(')');
                          return paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
                        },
                        seconds(20));
}

std::atomic<bool> waiting{false};

// Shows a line, prints a chart's line and form feed when asked, and then waits
// on the clock until the test's own limit.
void WaitingProgram(bool print) {
  console::Reset();
  SOUNDS::Reset();
  console::SetColours(15, 1);
  console::ClearScreen();
  console::PrintText({std::string("WAITING")}, true);
  waiting = true;
  if (print) {
    console::PrinterText({std::string("CHART")}, true);
    console::PrinterText({std::string("\f")}, true);
  }
  const auto deadline = Clock::now() + seconds(20);
  while (Clock::now() < deadline) platform::TimeOfDay();
}

int RunKavelin(std::vector<std::string> args, bool print) {
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return platform::RunFrontend(
      static_cast<int>(argv.size()), argv.data(), [print] { WaitingProgram(print); }, SOUNDS::Player());
}

// Runs the program; once ready() holds, stop() is done from another thread.
// Returns the exit status, and what was said on standard error. A run that
// ends before it is ready (no window) is not waited for.
int RunAndStop(const std::vector<std::string>& args, bool print, const std::function<bool()>& ready,
               const std::function<void()>& stop, std::string& errors) {
  waiting = false;
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    if (AwaitCondition([&] { return ended || (waiting && ready()); }) && !ended) stop();
  });
  testing::internal::CaptureStderr();
  const int status = RunKavelin(args, print);
  ended = true;
  errors = testing::internal::GetCapturedStderr();
  stopper.join();
  return status;
}

bool Always() { return true; }

std::function<void()> Send(int number) {
  return [number] { kill(getpid(), number); };
}

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class Signals : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kavelin-signals-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    if (fifoReader >= 0) close(fifoReader);
    fs::remove_all(dir);
  }
  std::string At(const std::string& name) const { return (dir / name).string(); }

  // A pipe whose reader holds it open but never reads, filled to the brim: a
  // printer that has stopped taking data.
  std::string StuckPrinter() {
    const std::string path = At("printer");
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    fifoReader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(writer, 0);
    const std::string block(4096, 'x');
    while (write(writer, block.data(), block.size()) > 0) {
    }
    while (write(writer, "x", 1) > 0) {
    }
    close(writer);
    return path;
  }

  // A spooler on PATH that takes the job and then hangs, with a child of its
  // own; "lppid" and "childpid" say who they are.
  void HangingSpooler() {
    std::ofstream(At("lpstat")) << "#!/bin/sh\necho 'system default destination: desk'\n";
    std::ofstream(At("lp")) << "#!/bin/sh\n"
                               "d=${0%/*}\n"
                               "echo $$ > \"$d/lppid\"\n"
                               "/bin/sleep 60 &\n"
                               "echo $! > \"$d/childpid.new\"\n"
                               "/bin/mv \"$d/childpid.new\" \"$d/childpid\"\n"
                               "wait\n";
    fs::permissions(At("lpstat"), fs::perms::owner_all);
    fs::permissions(At("lp"), fs::perms::owner_all);
  }

  pid_t PidIn(const std::string& name) {
    const std::string text = ReadFile(dir / name);
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
  }

  fs::path dir;
  int fifoReader = -1;
};

TEST_F(Signals, HeadlessWritesEveryOutputAndExitsWith128PlusTheSignal) {
  for (const int number : kEndingSignals) {
    SCOPED_TRACE(strsignal(number));
    std::string errors;
    const int status = RunAndStop({"--headless", "--keys", "", "--screen-text", At("s.txt"), "--tones", At("t"),
                                   "--screenshot", At("s.png"), "--printer", At("paper")},
                                  true, Always, Send(number), errors);
    EXPECT_EQ(status, 128 + number) << errors;
    EXPECT_EQ(ReadFile(At("s.txt")).substr(0, 7), "WAITING");
    EXPECT_TRUE(fs::exists(At("t")));
    EXPECT_EQ(ReadFile(At("s.png")).substr(1, 3), "PNG");
    EXPECT_EQ(ReadFile(At("paper")).substr(0, 7), "CHART\r\n");
    fs::remove(At("paper"));
    EXPECT_EQ(platform::CurrentHost(), nullptr);
    // The signal is the program's own again, as before the run.
    struct sigaction now {};
    sigaction(number, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}

// The print waits for a printer that takes nothing (for 5 s, then error 24);
// the signal ends it at once, and the chart's line waits for nobody.
TEST_F(Signals, HeadlessEndsAPrintToAStuckPrinterAtOnce) {
  const std::string printer = StuckPrinter();
  std::string errors;
  const int status = RunAndStop({"--headless", "--keys", "", "--screen-text", At("s.txt"), "--printer", printer}, true,
                                Always, Send(SIGTERM), errors);
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(errors.find("Error"), std::string::npos) << errors;
  EXPECT_EQ(ReadFile(At("s.txt")).substr(0, 7), "WAITING");
}

// A spooler that hangs is ended, with the children it started, as soon as the
// signal comes, not at its time-out of 30 s.
TEST_F(Signals, HeadlessEndsAHangingSpoolerAndItsChildrenAtOnce) {
  HangingSpooler();
  const std::string oldPath = getenv("PATH");
  setenv("PATH", dir.c_str(), 1);
  std::string errors;
  const auto start = Clock::now();
  const int status = RunAndStop(
      {"--headless", "--keys", ""}, true, [&] { return fs::exists(dir / "childpid"); }, Send(SIGINT), errors);
  const auto took = Clock::now() - start;
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(status, 128 + SIGINT);
  EXPECT_EQ(errors.find("Error"), std::string::npos) << errors;
  EXPECT_LT(took, seconds(25));
  EXPECT_TRUE(Ends(PidIn("lppid")));
  EXPECT_TRUE(Ends(PidIn("childpid")));
}

// The real program, printing its chart to a printer that has stopped: the
// signal ends it in the middle of the chart with its outputs written.
TEST_F(Signals, TheGameEndsInTheMiddleOfAChartWithItsOutputs) {
  const std::string printer = StuckPrinter();
  std::vector<std::string> args = {KAVELIN_BINARY, "--headless", "--keys",        "nYp12",
                                   "--printer",    printer,      "--screen-text", At("s.txt")};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, At("errors").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The printer is opened when the chart begins.
  const bool printing = AwaitCondition([&] {
    std::error_code ignored;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
      if (fs::read_symlink(fd.path(), ignored) == printer) return true;
    }
    return false;
  });
  EXPECT_TRUE(printing);
  kill(pid, SIGTERM);
  int status = 0;
  const bool ended = AwaitCondition([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << ReadFile(At("errors"));
  const std::string screen = ReadFile(At("s.txt"));
  EXPECT_NE(screen.find("Printing graph for plotting"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("NOT READY"), std::string::npos) << screen;
}

// The real program started with args and its standard error to a file; 0 when
// it could not be started.
pid_t StartKavelin(std::vector<std::string> args, const std::string& errors) {
  args.insert(args.begin(), KAVELIN_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Whether the process has the file open.
bool HasOpen(pid_t pid, const std::string& path) {
  std::error_code ignored;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    if (fs::read_symlink(fd.path(), ignored) == path) return true;
  }
  return false;
}

// The wait status of the process once it has ended, within the bound; killed
// and reaped (with nullopt) when it has not.
std::optional<int> EndOf(pid_t pid, Clock::duration bound) {
  int status = 0;
  if (AwaitCondition([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound)) return status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

// A signal while an input is read from a pipe that nobody writes to ends the
// read at once, and the program with 128 + the signal. The settings file is
// read before a window is opened, so no display is needed.
TEST_F(Signals, ASignalEndsTheReadOfAnInputAtOnce) {
  fs::create_directories(dir / "config" / "kavelin");
  const std::string settings = At("config/kavelin/kavelin.conf"), pipe = At("pipe");
  ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EnvVar config("XDG_CONFIG_HOME", At("config"));
  EnvVar bound("KAVELIN_STREAM_TIMEOUT_MS", "60000");  // a pipe's wait far longer than the signal's
  const struct {
    std::vector<std::string> args;
    std::string read, says;
  } cases[] = {
      {{"--headless", "--keys-file", pipe}, pipe, "cannot read --keys-file " + pipe},
      {{"--headless", "--replay", pipe}, pipe, "cannot read --replay " + pipe},
      {{"--no-sound"}, settings, settings + ": cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const pid_t pid = StartKavelin(c.args, At("errors"));
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(AwaitCondition([&] { return HasOpen(pid, c.read); }, seconds(20)));
    const auto signalled = Clock::now();
    kill(pid, SIGTERM);
    const std::optional<int> status = EndOf(pid, seconds(20));
    ASSERT_TRUE(status.has_value());
    EXPECT_LT(Clock::now() - signalled, seconds(3));
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM);
    EXPECT_EQ(ReadFile(At("errors")), "kavelin: " + c.says + ": stopped by a signal\n");
  }
}

// A second signal ends the program at once, by the signal, even while the end
// waits for an output pipe that nobody opens.
TEST_F(Signals, ASecondSignalEndsTheProgramAtOnce) {
  const std::string pipe = At("pipe");
  EnvVar bound("KAVELIN_STREAM_TIMEOUT_MS", "60000");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const pid_t pid =
      StartKavelin({"--headless", "--keys", "nY", "--screenshot", At("s.png"), "--screen-text", pipe}, At("errors"));
  ASSERT_NE(pid, 0);
  // The screenshot is written first, then the screen's text waits for a reader.
  EXPECT_TRUE(AwaitCondition([&] { return fs::exists(At("s.png")); }, seconds(20)));
  const auto signalled = Clock::now();
  kill(pid, SIGTERM);
  std::this_thread::sleep_for(milliseconds(100));
  kill(pid, SIGTERM);
  const std::optional<int> status = EndOf(pid, seconds(20));
  ASSERT_TRUE(status.has_value());
  EXPECT_LT(Clock::now() - signalled, seconds(3));
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
}

// A signal that comes as the handlers go back at the end, after the run's last
// look at the flag, still makes the status; the previous handler is back after.
TEST(StopSignals, ASignalAsTheHandlersGoBackIsCounted) {
  struct sigaction before {
  }, ignore{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &before);  // ignored before: a waiting SIGTERM would be dropped with it
  sigset_t term, mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  {
    platform::StopSignals signals;
    pthread_sigmask(SIG_BLOCK, &term, &mask);
    raise(SIGTERM);  // it waits, held, as one would that comes during the end
    {
      platform::StopSignals inner;  // the command line's, within main's
      EXPECT_EQ(inner.End(0), 0);
    }
    EXPECT_EQ(signals.End(0), 128 + SIGTERM);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
  struct sigaction now {};
  sigaction(SIGTERM, &before, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGTERM));

  // A signal the run saw: the command line's status, and main's.
  platform::StopSignals signals;
  {
    platform::StopSignals inner;
    raise(SIGINT);
    EXPECT_EQ(inner.End(0), 128 + SIGINT);
  }
  EXPECT_EQ(signals.End(1), 128 + SIGINT);
}

class WindowSignals : public Signals {
 protected:
  void SetUp() override {
    Signals::SetUp();
    if (const std::string why = server.Start({"Xvfb"}); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    server.Stop();
    Signals::TearDown();
  }
  virtualx::Server server;
};

TEST_F(WindowSignals, TheWindowEndsWith128PlusTheSignal) {
  for (const int number : kEndingSignals) {
    SCOPED_TRACE(strsignal(number));
    std::string errors;
    const int status = RunAndStop({"--no-sound", "--printer", At("paper")}, true, Always, Send(number), errors);
    EXPECT_EQ(status, 128 + number) << errors;
    EXPECT_EQ(ReadFile(At("paper")).substr(0, 7), "CHART\r\n");
    fs::remove(At("paper"));
    EXPECT_EQ(platform::CurrentHost(), nullptr);
  }
}

// Closing the window, or a signal, while the chart waits for a printer that
// has stopped: the program ends at once, not at the printer's time-out.
TEST_F(WindowSignals, AStopEndsAPrintToAStuckPrinterAtOnce) {
  const struct {
    const char* how;
    std::function<void()> stop;
    int status;
  } cases[] = {
      {"the window closed",
       [] {
         SDL_Event quit{};
         quit.type = SDL_QUIT;
         SDL_PushEvent(&quit);
       },
       0},
      {"SIGTERM", Send(SIGTERM), 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (fifoReader >= 0) close(fifoReader);
    fs::remove(At("printer"));
    const std::string printer = StuckPrinter();
    std::string errors;
    const int status = RunAndStop({"--no-sound", "--printer", printer}, true, Always, c.stop, errors);
    EXPECT_EQ(status, c.status) << errors;
    EXPECT_EQ(errors.find("Error"), std::string::npos) << errors;
  }
}

}  // namespace
