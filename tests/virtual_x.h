// A private X server for the tests that open a window: Xvfb on a display of its
// own, with DISPLAY and XAUTHORITY pointing at it until the test ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The two calls of Xlib the server's check needs; its header's macros (None,
// Bool, Always) would clash with the tests' own names.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
}

namespace virtualx {

inline bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Sets an environment variable, or unsets it for nullopt.
inline void PutEnv(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

inline std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

class Server {
 public:
  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() { Stop(); }

  // Starts Xvfb once every tool is on PATH. Returns why it could not (the test
  // then skips), or "" with DISPLAY and XAUTHORITY set for the new server.
  //
  // The server takes its own cookie and is checked to be the one a client
  // reaches: another server on the machine may answer to the same display
  // number (one outside a chroot holds the display's abstract socket, which
  // the chroot's lock files do not show). Such a start is tried again on
  // another display.
  std::string Start(std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
      if (!OnPath(tool)) return std::string(tool) + " is not installed (apt-get install xvfb xdotool x11-apps)";
    }
    Stop();
    char name[] = "/tmp/kavelin-x-XXXXXX";
    if (!mkdtemp(name)) return "no folder for the X server's cookie";
    folder_ = name;
    const std::string cookie = folder_ + "/cookie";
    if (!WriteCookie(cookie)) return "cannot write the X server's cookie";
    oldDisplay_ = GetEnv("DISPLAY");
    oldAuthority_ = GetEnv("XAUTHORITY");
    started_ = true;
    std::mt19937 pick(std::random_device{}());
    std::string why;
    for (int attempt = 0; attempt < 6; ++attempt) {
      // The first start lets the server take the lowest free display; another
      // tries a number of its own, away from those.
      const int number = attempt == 0 ? 0 : 1000 + static_cast<int>(pick() % 5000);
      why = Spawn(number, cookie);
      if (why.empty()) why = Reachable(cookie);
      if (why.empty()) return {};
      KillServer();
    }
    Stop();
    return why;
  }

  // Ends the server and puts DISPLAY and XAUTHORITY back as they were.
  void Stop() {
    KillServer();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
      folder_.clear();
    }
    if (!started_) return;
    started_ = false;
    PutEnv("DISPLAY", oldDisplay_);
    PutEnv("XAUTHORITY", oldAuthority_);
  }

  // Ends the server at once, as a crash of it would, and reaps it; DISPLAY
  // still names it.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  const std::string& display() const { return display_; }

 private:
  // An authority file with one cookie for any display of this machine: the
  // server takes it with -auth, the clients find it through XAUTHORITY.
  static bool WriteCookie(const std::string& path) {
    std::random_device random;
    std::string data(16, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);
    const auto field = [](const std::string& text) {
      return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)} + text;
    };
    const std::string wild("\xFF\xFF", 2);  // any address; the empty number is any display
    std::ofstream out(path, std::ios::binary);
    out << wild << field("") << field("") << field("MIT-MAGIC-COOKIE-1") << field(data);
    return static_cast<bool>(out.flush());
  }

  // number 0: the lowest free display.
  std::string Spawn(int number, const std::string& cookie) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe for Xvfb";
    // No backing store, as on many a desktop: what is covered or off the screen
    // is lost, and the window has to draw it again when it is exposed. No reset
    // when the last client leaves: one that connects meanwhile would be cut off.
    std::vector<std::string> args = {"Xvfb",    "-displayfd", std::to_string(fds[1]), "-auth",     cookie,
                                     "-screen", "0",          "1024x768x24",          "-nolisten", "tcp",
                                     "-bs",     "-noreset"};
    if (number > 0) args.insert(args.begin() + 1, ":" + std::to_string(number));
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
    std::string reported;
    char c = 0;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') reported += c;
    close(fds[0]);
    if (spawned != 0) pid_ = 0;
    if (reported.empty()) return "Xvfb does not start";
    display_ = ":" + reported;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("XAUTHORITY", cookie.c_str(), 1);
    return {};
  }

  // This server, and no other, is the one a client reaches: it lets in a
  // client with the cookie and turns away one without.
  std::string Reachable(const std::string& cookie) {
    const auto opens = [&](const std::string& authority) {
      setenv("XAUTHORITY", authority.c_str(), 1);
      _XDisplay* d = XOpenDisplay(display_.c_str());
      if (d) XCloseDisplay(d);
      return d != nullptr;
    };
    // Xlib says on standard error why the server turned a client away.
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, 2);
    const bool withCookie = opens(cookie);
    const bool without = opens(folder_ + "/none");
    if (saved >= 0) dup2(saved, 2);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
    setenv("XAUTHORITY", cookie.c_str(), 1);
    if (withCookie && !without) return {};
    return "DISPLAY=" + display_ + " reaches another X server than the test's own";
  }

  void KillServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  bool started_ = false;
  std::string folder_;
  std::string display_;
  std::optional<std::string> oldDisplay_;
  std::optional<std::string> oldAuthority_;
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
