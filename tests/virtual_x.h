// A private X server for the tests that open a window: Xvfb on a display of its
// own, with DISPLAY pointing at it until the test ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace virtualx {

inline bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class Server {
 public:
  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() { Stop(); }

  // Starts Xvfb once every tool is on PATH. Returns why it could not (the test
  // then skips), or "" with DISPLAY set to the new server.
  std::string Start(std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
      if (!OnPath(tool)) return std::string(tool) + " is not installed (apt-get install xvfb xdotool x11-apps)";
    }
    int fds[2];
    if (pipe(fds) != 0) return "no pipe for Xvfb";
    // No backing store, as on many a desktop: what is covered or off the screen
    // is lost, and the window has to draw it again when it is exposed. No reset
    // when the last client leaves: a window opened just then, as by the next
    // case of a test, would find the server unreachable while it starts again.
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
        "-bs",  "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing of the test's own output: a server left behind by a test that
    // crashed must not hold the pipe that the test's runner reads to its end.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (spawned != 0) pid_ = 0;
    if (number.empty()) return "Xvfb does not start";
    display_ = ":" + number;
    if (const char* old = getenv("DISPLAY")) oldDisplay_ = old;
    setenv("DISPLAY", display_.c_str(), 1);
    started_ = true;
    return {};
  }

  // Ends the server and puts DISPLAY back as it was.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    if (!started_) return;
    started_ = false;
    if (oldDisplay_) {
      setenv("DISPLAY", oldDisplay_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
  std::string display_;
  std::optional<std::string> oldDisplay_;
};

// Waits, bounded, for a condition; notes in trace when it never came.
inline bool Await(std::string& trace, const char* what, const std::function<bool()>& condition, int seconds = 15) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      trace += std::string("no ") + what + "\n";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The first line an X tool prints on the server's display, the tool bounded to 20 s.
inline std::string FirstLineOf(const Server& server, const std::string& command) {
  const std::string line = "DISPLAY=" + server.display() + " timeout 20 " + command + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(line.c_str(), "r")) {
    char buffer[256];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out.substr(0, out.find('\n'));
}

// Asks for the window's focus until the server reports it (at most about 5 s),
// rather than one wait that may never end; run runs an X tool and gives what it printed.
inline void FocusWindow(const std::function<std::string(const std::string&)>& run, const std::string& id) {
  for (int tries = 0; tries < 50; ++tries) {
    run("xdotool windowfocus " + id);
    const std::string focus = run("xdotool getwindowfocus");
    if (focus.substr(0, focus.find('\n')) == id) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace virtualx
