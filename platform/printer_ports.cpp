#include "platform/printer_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/readback.h"
#include "runtime/error.h"

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut in slices, between which the frontend keeps its window answering.
constexpr int kSliceMilliseconds = 15;

void KeepAlive() {
  if (Host* host = CurrentHost()) host->KeepAlive();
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

// Writes all of data to a non-blocking descriptor. Returns 0, or the printer
// error: a descriptor that takes nothing for the timeout is a time-out.
int WriteAll(int fd, std::string_view data, std::chrono::milliseconds timeout) {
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
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return ErrorOfErrno(errno);
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return runtime::kDeviceTimeout;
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
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    return result;
  }
  result.started = true;

  const auto deadline = Clock::now() + timeout;
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  if (WriteAll(in[1], input, timeout) == runtime::kDeviceTimeout) result.timedOut = true;
  close(in[1]);
  char buffer[4096];
  while (!result.timedOut) {
    pollfd p{out[0], POLLIN, 0};
    const int left = MillisecondsLeft(deadline);
    if (left == 0 || poll(&p, 1, std::min(left, kSliceMilliseconds)) == 0) {
      result.timedOut = MillisecondsLeft(deadline) == 0;
      if (result.timedOut) break;
      KeepAlive();
      continue;
    }
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);

  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (result.timedOut || MillisecondsLeft(deadline) == 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    KeepAlive();
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace

FilePrinter::FilePrinter(std::string path, std::chrono::milliseconds timeout)
    : path_(std::move(path)), timeout_(timeout) {}

FilePrinter::~FilePrinter() { Close(); }

void FilePrinter::Open() {
  if (fd_ >= 0) return;
  // Devices are opened as they are; only an ordinary file may be created.
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!StartsWith(path_, "/dev/")) flags |= O_CREAT;
  fd_ = path_.empty() ? -1 : open(path_.c_str(), flags, 0644);
  if (fd_ < 0) runtime::Raise(runtime::kDeviceUnavailable);
}

void FilePrinter::Write(std::string_view bytes) {
  if (fd_ < 0) runtime::Raise(runtime::kDeviceUnavailable);
  if (const int error = WriteAll(fd_, bytes, timeout_)) runtime::Raise(error);
}

void FilePrinter::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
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
  if (lp.empty() || lpstat.empty()) runtime::Raise(runtime::kDeviceUnavailable);
  const ChildResult r = RunChild(lpstat, {"lpstat", "-d"}, {}, true, timeout_);
  if (r.exitStatus != 0 || r.output.find("system default destination:") == std::string::npos) {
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
  if (!lp_.empty() && page_.find_first_not_of(" \r\n\t") != std::string::npos) Submit();
  page_.clear();
  afterFeed_ = false;
}

void SpoolerPrinter::Submit() {
  std::string job;
  job.swap(page_);
  const ChildResult r = RunChild(lp_,
                                 {"lp", "-s", "-t", "KAVELIN sector chart", "-o", "document-format=text/plain"},
                                 job, false, timeout_);
  if (!r.started) runtime::Raise(runtime::kDeviceUnavailable);
  if (r.timedOut) runtime::Raise(runtime::kDeviceTimeout);
  if (r.exitStatus != 0) runtime::Raise(runtime::kDeviceIOError);
}

}  // namespace platform
