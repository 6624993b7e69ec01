/*
 * Tries one name after another with an exclusive create, so checking that a name is free and
 * taking it are a single step.
 */
#include "platform/sdl/timed_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

constexpr int kMaxSameName = 1000;

}  // namespace

int CreateTimedFile(const std::string& folder, const char* extension, std::time_t when, std::string& path,
                    std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  // An existing folder sets no error; the call's false return would not tell that from a failure.
  if (made) {
    error = "cannot make the folder " + folder + ": " + made.message();
    return -1;
  }
  tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = folder + "/kavelin-" + stamp;
  for (int n = 1; n <= kMaxSameName; ++n) {
    path = base + (n > 1 ? "-" + std::to_string(n) : std::string()) + extension;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // Only a taken name moves on to the next suffix; any other failure ends the search with its
    // reason.
    if (errno != EEXIST) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return -1;
    }
  }
  error = "every name for " + base + extension + " is taken";
  return -1;
}

}  // namespace platform
