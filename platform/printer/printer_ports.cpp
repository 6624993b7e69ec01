#include "platform/printer/printer_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/pc/unicode.h"
#include "platform/report.h"
#include "platform/stop_signals.h"
#include "runtime/error.h"

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut in slices, between which the frontend keeps its window answering.
constexpr int kSliceMilliseconds = 15;

// Between slices of a wait: the frontend keeps its window answering, and a
// close of the window or an ending signal ends the wait (runtime::ProgramEnd),
// also when the program has already ended and the printer hands over the rest.
void KeepAlive() {
  if (Host* host = CurrentHost()) host->KeepAlive();
  EndIfStopSignalled();
}

// The one line on standard error that says why a chart did not reach paper;
// the screen says only that the printer is not ready.
void SayNotPrinted(const std::string& reason) {
  Warn("the chart was not printed: " + reason +
       "; to keep the charts instead, use --printer chart.txt, or --printer DIR/ for a file a chart");
}

// The same for a file, device or folder named by --printer: the path, and the
// reason. Then the printer error the game answers with "not ready".
[[noreturn]] void NotPrintedTo(const std::string& path, const std::string& reason, int number) {
  Warn("the chart was not printed: " + path + ": " + reason);
  runtime::Raise(number);
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// write() with SIGPIPE held back, so a reader that went away is an EPIPE error
// and not the end of the program.
ssize_t WriteQuietly(int fd, const char* data, size_t size) {
  sigset_t pipeSet, previous;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  const ssize_t n = write(fd, data, size);
  const int saved = errno;
  if (n < 0 && saved == EPIPE && !sigismember(&previous, SIGPIPE)) {
    const timespec zero{};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return n;
}

int ErrorOfErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return runtime::kOutOfPaper;
    case EIO: return runtime::kDeviceFault;
    default: return runtime::kDeviceIOError;
  }
}

std::string Duration(std::chrono::milliseconds time) {
  return time.count() % 1000 == 0 ? std::to_string(time.count() / 1000) + " s" : std::to_string(time.count()) + " ms";
}

// Writes all of data to a non-blocking descriptor. Returns 0, or the printer
// error with the reason in reason (when given): a descriptor that takes
// nothing for the timeout is a time-out.
int WriteAll(int fd, std::string_view data, std::chrono::milliseconds timeout, std::string* reason = nullptr) {
  auto deadline = Clock::now() + timeout;
  bool pollSaidReady = false;
  while (!data.empty()) {
    const ssize_t n = WriteQuietly(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      deadline = Clock::now() + timeout;
      pollSaidReady = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int saved = errno;
      if (reason) *reason = std::strerror(saved);
      return ErrorOfErrno(saved);
    }
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
      if (reason) *reason = "it took nothing for " + Duration(timeout);
      return runtime::kDeviceTimeout;
    }
    if (pollSaidReady) {
      // Refused right after poll said ready: a driver that answers every poll
      // at once. Rest a slice rather than write in a busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSliceMilliseconds)));
      pollSaidReady = false;
    } else {
      pollfd p{fd, POLLOUT, 0};
      pollSaidReady = poll(&p, 1, std::min(left, kSliceMilliseconds)) > 0;
    }
    KeepAlive();
  }
  return 0;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Why path did not open: a pipe without a reader says so in words.
std::string OpenFailure(const std::string& path, int error) {
  struct stat info {};
  if (error == ENXIO && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) return "no program reads from it";
  return std::strerror(error);
}

std::string FindProgram(const std::string& searchPath, const std::string& name) {
  size_t start = 0;
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string dir = end > start ? searchPath.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

struct ChildResult {
  bool started = false;
  bool timedOut = false;
  int exitStatus = -1;  // -1: killed by a signal
  std::string output;
};

// A child started in a process group of its own, with our ends of its pipes.
// However the wait for it ends (a time-out, the program asked to end), the
// whole group is ended, so a spooler leaves none of its own children behind.
struct Child {
  pid_t pid = 0;
  int in = -1;
  int out = -1;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    CloseInput();
    if (out >= 0) close(out);
    EndGroup();
  }
  void CloseInput() {
    if (in >= 0) close(in);
    in = -1;
  }
  void EndGroup() {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);  // the leader is not yet reaped: the group id is still ours
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
  }
};

// Runs a program without a shell: input on its standard input, its standard
// output kept when asked (else discarded), its standard error shown, all within
// the timeout.
ChildResult RunChild(const std::string& path, const std::vector<std::string>& args, std::string_view input,
                     bool keepOutput, std::chrono::milliseconds timeout) {
  ChildResult result;
  // The environment as it is; output that is read back comes in the C locale,
  // so its wording does not depend on the user's language.
  std::vector<char*> env;
  static char cLocale[] = "LC_ALL=C";
  if (keepOutput) env.push_back(cLocale);
  for (char** e = environ; *e != nullptr; ++e) {
    if (!keepOutput || !StartsWith(*e, "LC_ALL=")) env.push_back(*e);
  }
  env.push_back(nullptr);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (keepOutput) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child child;
  const int spawned = posix_spawn(&child.pid, path.c_str(), &actions, &attributes, argv.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  child.in = in[1];
  child.out = out[0];
  if (spawned != 0) {
    child.pid = 0;
    return result;
  }
  result.started = true;

  const auto deadline = Clock::now() + timeout;
  fcntl(child.in, F_SETFL, O_NONBLOCK);
  if (WriteAll(child.in, input, timeout) == runtime::kDeviceTimeout) result.timedOut = true;
  child.CloseInput();
  char buffer[4096];
  while (!result.timedOut) {
    pollfd p{child.out, POLLIN, 0};
    const int left = MillisecondsLeft(deadline);
    if (left == 0 || poll(&p, 1, std::min(left, kSliceMilliseconds)) == 0) {
      result.timedOut = MillisecondsLeft(deadline) == 0;
      if (result.timedOut) break;
      KeepAlive();
      continue;
    }
    const ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }

  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) break;
    if (done < 0 && errno != EINTR) {
      child.pid = 0;
      return result;
    }
    if (result.timedOut || MillisecondsLeft(deadline) == 0) {
      result.timedOut = true;
      child.EndGroup();
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    KeepAlive();
  }
  child.pid = 0;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace

FilePrinter::FilePrinter(std::string path, std::chrono::milliseconds timeout)
    : path_(std::move(path)), timeout_(timeout) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) close(fd_);
}

void FilePrinter::Open() {
  if (fd_ >= 0) return;
  // Devices are opened as they are; only an ordinary file may be created.
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!StartsWith(path_, "/dev/")) flags |= O_CREAT;
  fd_ = path_.empty() ? -1 : open(path_.c_str(), flags, 0644);
  if (fd_ < 0) NotPrintedTo(path_, OpenFailure(path_, path_.empty() ? ENOENT : errno), runtime::kDeviceUnavailable);
}

void FilePrinter::Write(std::string_view bytes) {
  if (fd_ < 0) runtime::Raise(runtime::kDeviceUnavailable);
  std::string reason;
  if (const int error = WriteAll(fd_, bytes, timeout_, &reason)) NotPrintedTo(path_, reason, error);
}

void FilePrinter::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // A device may report a failed write only now; EINTR leaves it closed all the same.
  if (close(fd) != 0 && errno != EINTR) runtime::Raise(ErrorOfErrno(errno));
}

DirectoryPrinter::DirectoryPrinter(std::string directory, std::function<std::time_t()> now)
    : directory_(std::move(directory)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::time(nullptr); };
}

DirectoryPrinter::~DirectoryPrinter() {
  if (fd_ >= 0) close(fd_);
}

void DirectoryPrinter::Open() {
  struct stat info {};
  if (stat(directory_.c_str(), &info) != 0) NotPrintedTo(directory_, std::strerror(errno), runtime::kDeviceUnavailable);
  if (!S_ISDIR(info.st_mode)) NotPrintedTo(directory_, "it is not a folder", runtime::kDeviceUnavailable);
  if (access(directory_.c_str(), W_OK | X_OK) != 0) {
    NotPrintedTo(directory_, std::strerror(errno), runtime::kDeviceUnavailable);
  }
  open_ = true;
}

void DirectoryPrinter::Write(std::string_view bytes) {
  if (!open_) runtime::Raise(runtime::kDeviceUnavailable);
  while (!bytes.empty()) {
    if (afterFeed_) {
      // The line end of the form feed's own statement still belongs to its chart.
      const char c = bytes.front();
      if ((c == '\r' && !tookReturn_) || c == '\n') {
        WriteChunk(bytes.substr(0, 1));
        bytes.remove_prefix(1);
        tookReturn_ = true;
        if (c == '\n') EndChart(true);
        continue;
      }
      EndChart(true);
    }
    if (fd_ < 0) StartChart();
    const size_t feed = bytes.find('\f');
    const size_t take = feed == std::string_view::npos ? bytes.size() : feed + 1;
    WriteChunk(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (feed != std::string_view::npos) afterFeed_ = true;
  }
}

void DirectoryPrinter::Close() { EndChart(false); }

std::string DirectoryPrinter::ChartPath(int n) const {
  const std::time_t when = now_();
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string path = directory_;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "kavelin-chart-" + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".txt";
}

void DirectoryPrinter::StartChart() {
  // A new name for every chart: an existing file is never written over.
  for (int n = 1; n <= 1000; ++n) {
    path_ = ChartPath(n);
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ >= 0) return;
    if (errno != EEXIST) NotPrintedTo(path_, std::strerror(errno), runtime::kDeviceUnavailable);
  }
  NotPrintedTo(path_, "the names of the charts of this second are all taken", runtime::kDeviceUnavailable);
}

void DirectoryPrinter::WriteChunk(std::string_view bytes) {
  std::string reason;
  if (const int error = WriteAll(fd_, bytes, std::chrono::seconds(5), &reason)) NotPrintedTo(path_, reason, error);
}

void DirectoryPrinter::EndChart(bool say) {
  afterFeed_ = false;
  tookReturn_ = false;
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) {
    const int saved = errno;
    // At the program's end the caller says that the printer failed.
    if (say) NotPrintedTo(path_, std::strerror(saved), ErrorOfErrno(saved));
    runtime::Raise(ErrorOfErrno(saved));
  }
}

std::unique_ptr<PrinterPort> PrinterAt(const std::string& path) {
  std::error_code ignored;
  if ((!path.empty() && path.back() == '/') || std::filesystem::is_directory(path, ignored)) {
    return std::make_unique<DirectoryPrinter>(path);
  }
  return std::make_unique<FilePrinter>(path);
}

SpoolerPrinter::SpoolerPrinter(std::string searchPath, std::chrono::milliseconds timeout)
    : searchPath_(std::move(searchPath)), timeout_(timeout) {}

std::string SpoolerPrinter::DefaultSearchPath() {
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

void SpoolerPrinter::Open() {
  if (!lp_.empty()) return;
  const std::string lp = FindProgram(searchPath_, "lp");
  const std::string lpstat = FindProgram(searchPath_, "lpstat");
  if (lp.empty() || lpstat.empty()) {
    SayNotPrinted("there is no print spooler (lp and lpstat are not installed)");
    runtime::Raise(runtime::kDeviceUnavailable);
  }
  const ChildResult r = RunChild(lpstat, {"lpstat", "-d"}, {}, true, timeout_);
  if (r.exitStatus != 0 || r.output.find("system default destination:") == std::string::npos) {
    // Without a default: is there a print server at all?
    const ChildResult server = RunChild(lpstat, {"lpstat", "-r"}, {}, true, timeout_);
    SayNotPrinted(r.timedOut || server.timedOut ? "the print spooler does not answer (lpstat)"
                  : server.output.find("scheduler is running") == std::string::npos
                      ? "no print server is running"
                      : "the print spooler has no default destination (lpoptions -d PRINTER sets one)");
    runtime::Raise(runtime::kDeviceUnavailable);
  }
  lp_ = lp;
}
void SpoolerPrinter::Write(std::string_view bytes) {
  if (lp_.empty()) runtime::Raise(runtime::kDeviceUnavailable);
  for (const char c : bytes) {
    if (afterFeed_) {
      if (c == '\r') continue;
      afterFeed_ = false;
      if (c == '\n') continue;
    }
    if (c == '\f') {
      // The spooler starts every job on a page of its own: the form feed ends
      // the job instead of going into it, and the line end after it is dropped
      // (not when the job was refused: the next chart starts whole).
      Submit();
      afterFeed_ = true;
      continue;
    }
    const auto code = static_cast<uint8_t>(c);
    if (code < 0x80) {
      page_ += c;  // line ends and the rest of ASCII as they are
    } else {
      page_ += Cp437ToUtf8(code);
    }
  }
}

void SpoolerPrinter::Close() {
  // After an ending signal no new job is started.
  if (!lp_.empty() && StopSignal() == 0 && page_.find_first_not_of(" \r\n\t") != std::string::npos) Submit();
  page_.clear();
  afterFeed_ = false;
}

void SpoolerPrinter::Submit() {
  std::string job;
  job.swap(page_);
  const ChildResult r = RunChild(lp_, {"lp", "-s", "-t", "KAVELIN sector chart", "-o", "document-format=text/plain"},
                                 job, false, timeout_);
  if (!r.started) {
    SayNotPrinted(lp_ + " cannot be started");
    runtime::Raise(runtime::kDeviceUnavailable);
  }
  if (r.timedOut) {
    SayNotPrinted("the print spooler did not take it within " + Duration(timeout_));
    runtime::Raise(runtime::kDeviceTimeout);
  }
  if (r.exitStatus != 0) {
    const std::string how = r.exitStatus < 0 ? "was killed" : "exited with " + std::to_string(r.exitStatus);
    SayNotPrinted("the print spooler refused it (lp " + how + ")");
    runtime::Raise(runtime::kDeviceIOError);
  }
}

}  // namespace platform
