// Output files replaced whole through a temporary file and a rename; pipes and
// devices written directly with bounded waits; input read with a size limit.
#include "platform/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/stop_signals.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 1 << 16;
constexpr auto kRetry = std::chrono::milliseconds(10);
// The longest a read waits before it looks at the ending signals again.
constexpr int kPollSlice = 100;

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Paths that name a descriptor of this process, or the kernel's own files: they
// are written where they lead, never replaced.
bool IsDescriptorPath(std::string_view path) {
  return StartsWith(path, "/dev/fd/") || path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr" ||
         StartsWith(path, "/proc/");
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string Seconds(std::chrono::milliseconds timeout) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  return s == 1 ? "1 second" : s > 1 ? std::to_string(s) + " seconds" : std::to_string(timeout.count()) + " ms";
}

// write() with SIGPIPE and SIGXFSZ held back, so a reader gone away or a file
// size limit is an error to report (EPIPE, EFBIG) and not the end of the program.
ssize_t WriteHeld(int fd, const char* data, size_t size) {
  sigset_t held, previous;
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  const ssize_t n = write(fd, data, size);
  const int saved = errno;
  const int raised = n >= 0 ? 0 : saved == EPIPE ? SIGPIPE : saved == EFBIG ? SIGXFSZ : 0;
  if (raised != 0 && !sigismember(&previous, raised)) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, raised);
    const timespec zero{};
    while (sigtimedwait(&one, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return n;
}

// All of bytes to a blocking descriptor; false with errno set.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = WriteHeld(fd, bytes.data(), std::min(bytes.size(), kChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool Fail(std::string& error, int number) {
  error = std::strerror(number);
  return false;
}

// A name for a temporary file beside target, unlikely to be taken.
std::string TemporaryName(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  const auto noise = static_cast<unsigned long long>(Clock::now().time_since_epoch().count()) ^
                     (static_cast<unsigned long long>(getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull);
  char suffix[17];
  for (int i = 0; i < 16; ++i) suffix[i] = "0123456789abcdef"[(noise >> (i * 4)) & 15];
  suffix[16] = '\0';
  std::string name = "." + target.filename().string().substr(0, 200) + ".kavelin-" + suffix;
  return (target.parent_path() / name).string();
}

// fallocate() of [0, size) with SIGXFSZ held back, as in WriteHeld: a size
// limit is EFBIG to report. 0, or -1 with errno set.
int ReserveHeld(int fd, off_t size) {
  sigset_t held, previous;
  sigemptyset(&held);
  sigaddset(&held, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  int result;
  do {
    result = fallocate(fd, 0, 0, size);
  } while (result != 0 && errno == EINTR);
  const int saved = errno;
  if (result != 0 && saved == EFBIG && !sigismember(&previous, SIGXFSZ)) {
    const timespec zero{};
    while (sigtimedwait(&held, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return result;
}

// Writes bytes over an ordinary file in place. The space for them is reserved
// before the old bytes are touched, so a full disk or a size limit leaves the
// file as it was; a file system that cannot reserve it is refused.
bool WriteInPlace(const std::string& target, std::string_view bytes, std::string& error) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail(error, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int saved = errno;
    close(fd);
    return Fail(error, saved);
  }
  if (!bytes.empty() && ReserveHeld(fd, static_cast<off_t>(bytes.size())) != 0) {
    const int saved = errno;
    // A reservation cut short may have grown the file: back to its old size.
    struct stat now {};
    if (fstat(fd, &now) == 0 && now.st_size != st.st_size) {
      while (ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
      }
    }
    close(fd);
    if (saved == EOPNOTSUPP) {
      error = "its folder takes no new file, and its file system cannot reserve the space to write it in place";
      return false;
    }
    return Fail(error, saved);
  }
  const bool written = WriteAll(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
  const int saved = errno;
  if (close(fd) != 0 && written) return Fail(error, errno);
  return written || Fail(error, saved);
}

// Replaces the ordinary file at path (existing: its stat) with bytes, whole.
bool ReplaceFile(const std::string& path, const struct stat* existing, std::string_view bytes, std::string& error) {
  // Through a symbolic link the file it leads to is replaced, not the link.
  std::string target = path;
  if (existing != nullptr) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const mode_t mode = existing != nullptr ? existing->st_mode & 07777 : 0666;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryName(target);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int saved = errno;
    // A file that may be written in a folder that may not: written in place.
    if (existing != nullptr && saved == EACCES && access(target.c_str(), W_OK) == 0) {
      return WriteInPlace(target, bytes, error);
    }
    return Fail(error, saved);
  }
  if (existing != nullptr) fchmod(fd, mode);  // the mode it had, whatever the umask
  bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (written && rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    saved = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    return Fail(error, saved);
  }
  return true;
}

// Writes bytes to a pipe, a device or a descriptor path. A pipe that nobody
// opens, or a reader that takes nothing, for the timeout is an error.
bool WriteStream(const std::string& path, bool pipe, std::string_view bytes, std::string& error,
                 std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  int fd = -1;
  for (;;) {
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno != ENXIO || !pipe) return Fail(error, errno);  // ENXIO: no reader yet
    if (MillisecondsLeft(deadline) == 0) {
      error = "no program opened it for reading within " + Seconds(timeout);
      return false;
    }
    std::this_thread::sleep_for(kRetry);
  }
  deadline = Clock::now() + timeout;
  bool pollSaidReady = false;
  while (!bytes.empty()) {
    const ssize_t n = WriteHeld(fd, bytes.data(), std::min(bytes.size(), kChunk));
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      deadline = Clock::now() + timeout;
      pollSaidReady = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      const int saved = n == 0 ? EIO : errno;
      close(fd);
      return Fail(error, saved);
    }
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
      close(fd);
      error = "it took nothing for " + Seconds(timeout);
      return false;
    }
    if (pollSaidReady) {
      // Refused right after poll said ready: rest rather than write in a busy loop.
      std::this_thread::sleep_for(std::min(std::chrono::milliseconds(left), kRetry));
      pollSaidReady = false;
    } else {
      pollfd p{fd, POLLOUT, 0};
      pollSaidReady = poll(&p, 1, left) > 0;
    }
  }
  // A late error of a device shows at its close.
  return close(fd) == 0 || Fail(error, errno);
}

}  // namespace

std::chrono::milliseconds StreamTimeout() {
  const char* value = std::getenv("KAVELIN_STREAM_TIMEOUT_MS");
  if (value == nullptr || *value == '\0' || std::strlen(value) > 6) return kStreamTimeout;
  long milliseconds = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kStreamTimeout;
    milliseconds = milliseconds * 10 + (*p - '0');
  }
  if (milliseconds < 1 || milliseconds > 600000) return kStreamTimeout;
  return std::chrono::milliseconds(milliseconds);
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error,
                     std::chrono::milliseconds timeout) {
  if (path.empty()) return Fail(error, ENOENT);
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (IsDescriptorPath(path) || (exists && !S_ISREG(st.st_mode))) {
    return WriteStream(path, exists && S_ISFIFO(st.st_mode), bytes, error, timeout);
  }
  return ReplaceFile(path, exists ? &st : nullptr, bytes, error);
}

ReadOutcome ReadInputFile(const std::string& path, size_t limit, std::string& contents, std::string& error,
                          std::chrono::milliseconds timeout) {
  contents.clear();
  // Not blocking: a pipe without a writer opens at once, and is waited for below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Fail(error, errno);
    return ReadOutcome::kFailed;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    Fail(error, S_ISDIR(st.st_mode) ? EISDIR : errno);
    close(fd);
    return ReadOutcome::kFailed;
  }
  // A pipe or socket is waited on for a bounded time; a device (a terminal
  // where someone types) for as long as it takes. Both are polled in short
  // slices, and a file read in chunks, so that an ending signal stops the read.
  const bool pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  const bool regular = S_ISREG(st.st_mode);
  if (regular) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    contents.reserve(std::min(static_cast<size_t>(st.st_size), limit) + 1);
  }
  auto deadline = Clock::now() + timeout;
  bool met = false;  // something came from the pipe: data, or its end
  ReadOutcome outcome = ReadOutcome::kRead;
  while (contents.size() <= limit) {
    if (StopSignal() != 0) {
      error = "stopped by a signal";
      outcome = ReadOutcome::kFailed;
      break;
    }
    if (!regular) {
      pollfd p{fd, POLLIN, 0};
      const int left = pipe ? MillisecondsLeft(deadline) : kPollSlice;
      const int ready = left > 0 ? poll(&p, 1, std::min(left, kPollSlice)) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0 && (!pipe || MillisecondsLeft(deadline) > 0)) continue;
      if (ready == 0) {
        error = met ? "it gave nothing for " + Seconds(timeout) : "no program wrote to it within " + Seconds(timeout);
        outcome = ReadOutcome::kFailed;
        break;
      }
      met = true;
    }
    const size_t had = contents.size();
    // A file's reads fill the room reserved for it: growing past it would hold the file twice.
    const size_t room = regular && contents.capacity() > had ? contents.capacity() - had : kChunk;
    contents.resize(had + std::min({kChunk, limit + 1 - had, room}));
    const ssize_t n = read(fd, contents.data() + had, contents.size() - had);
    contents.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) {
      deadline = Clock::now() + timeout;
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    Fail(error, errno);
    outcome = ReadOutcome::kFailed;
    break;
  }
  close(fd);
  if (outcome == ReadOutcome::kRead && contents.size() > limit) outcome = ReadOutcome::kTooLong;
  if (outcome != ReadOutcome::kRead) std::string().swap(contents);
  return outcome;
}

std::optional<std::string> FileIdentity(const std::string& path) {
  if (path.empty() || IsDescriptorPath(path)) return std::nullopt;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  if (errno != ENOENT) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return std::nullopt;
  return "path " + resolved.string();
}

}  // namespace platform
