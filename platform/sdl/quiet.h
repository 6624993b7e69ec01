// Keeping the window system's and sound system's own libraries off standard
// error while they start: they print their complaints there in their own words,
// and the program says in one line instead what went wrong.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

// Sends standard error to /dev/null until Restore() or the end of the scope.
// Failure() says why it could not (no descriptor left, no /dev/null), and then
// standard error is as it was.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0) {
      failure_ = std::string("no file descriptor left to set standard error aside (") + std::strerror(errno) + ")";
      return;
    }
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
      failure_ = std::string("cannot open /dev/null (") + std::strerror(errno) + ")";
    } else if (dup2(null, STDERR_FILENO) < 0) {
      failure_ = std::string("cannot quiet standard error (") + std::strerror(errno) + ")";
    }
    if (null >= 0) close(null);
    if (!failure_.empty()) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~QuietStandardError() { Restore(); }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  const std::string& Failure() const { return failure_; }
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
  std::string failure_;
};

}  // namespace platform
