/*
 * Finds the folder by trying sources in turn: the answer of an outside tool, then the user's
 * settings file, then a default below the home folder. An answer that is empty or not an absolute
 * path passes the search on. Each call starts the tool afresh and blocks while it runs. The folder
 * returned is only a path: nothing here checks that it exists or creates it.
 */
#include "platform/sdl/pictures_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

constexpr auto kToolTimeout = std::chrono::seconds(2);

// An empty HOME counts as unset, and the user database is asked instead.
std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// What `xdg-user-dir PICTURES` prints, without its line end; "" when the tool is
// missing, fails, or does not answer in time.
std::string AskXdgUserDir() {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the tool; the copy made as its standard
  // output stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char tool[] = "xdg-user-dir";
  char which[] = "PICTURES";
  char* argv[] = {tool, which, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, read would never report the end of the output and the
  // loop would run into the timeout.
  close(fds[1]);
  std::string out;
  bool complete = false;
  if (spawned == 0) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole answer, so output that trickles in does not extend it.
    const auto until = Clock::now() + kToolTimeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[512];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Only end of file marks the answer complete; a timeout or a read error leaves it false,
        // and the partial text is discarded.
        complete = n == 0;
        break;
      }
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (spawned != 0) return {};
  int status = 0;
  // Killed before the wait, which has no time limit of its own and also reaps the child.
  if (!complete) kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string UserDirsFile(const std::string& home) {
  // A relative XDG_CONFIG_HOME is ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return std::string(config) + "/user-dirs.dirs";
  }
  return home + "/.config/user-dirs.dirs";
}

// A lone "/" stays as it is.
std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string PicturesInUserDirs(const std::string& text, const std::string& home) {
  std::istringstream in(text);
  std::string line, found;
  while (std::getline(in, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') continue;
    static constexpr std::string_view kName = "XDG_PICTURES_DIR=\"";
    // The opening quote is part of the match, so an unquoted value is passed over.
    if (line.compare(at, kName.size(), kName) != 0) continue;
    at += kName.size();
    const size_t end = line.find('"', at);
    if (end == std::string::npos) continue;
    std::string value = line.substr(at, end - at);
    // With home "/home/u", "$HOME/Art" gives "/home/u/Art"; "$HOMER/Art" fails the test on the
    // sixth character and is then skipped as not absolute.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    found = value;  // the last line that sets it counts, as when the shell reads the file
  }
  return found;
}

std::string PicturesFolder(std::string& error) {
  const std::string home = Home();
  std::string folder = AskXdgUserDir();
  if (folder.empty() || folder[0] != '/') {
    folder.clear();
    if (!home.empty()) {
      std::ifstream in(UserDirsFile(home), std::ios::binary);
      std::stringstream text;
      // A file that cannot be opened leaves the text empty, which yields no folder.
      text << in.rdbuf();
      folder = PicturesInUserDirs(text.str(), home);
    }
  }
  folder = TrimSlashes(folder);
  // Both sides are trimmed, so "$HOME/" also counts as the home itself.
  if (!folder.empty() && folder != TrimSlashes(home)) return folder;
  if (home.empty()) {
    error = "no home folder is known (HOME is not set) for the pictures folder";
    return {};
  }
  return TrimSlashes(home) + "/Pictures";
}

}  // namespace platform
