// The desktop program's frontend: the command line, with the window loaded as a
// module when a window is to be opened (a build without the window says so).
#include "platform/cli/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cli/command_line.h"
#include "platform/frontend.h"
#include "platform/report.h"
#ifndef KAVELIN_NO_WINDOW
#include "platform/cli/window_interface.h"
#endif

namespace platform {

namespace {

#ifdef KAVELIN_NO_WINDOW

int RunWindowModule(const Options&, const std::function<void()>&, SpeakerPort&, PrinterPort*) {
  Warn("this build has no window; --headless runs without one");
  return 1;
}

#else

// The moment the program's own code first runs, for the frame log.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

// This executable's own path, or empty with the reason in error.
std::string OwnPath(std::string& error) {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) {
    error = std::string("cannot find the program's own file: ") + (n < 0 ? std::strerror(errno) : "too long");
    return {};
  }
  path.resize(static_cast<size_t>(n));
  return path;
}

// Beside the executable (the build tree), then in the install's folder for it,
// relative to the executable's own.
std::vector<std::string> ModulePaths(const std::string& exe) {
  const std::string dir = exe.substr(0, exe.rfind('/') + 1);
  return {dir + kWindowModuleName, dir + KAVELIN_WINDOW_MODULE_DIR "/" + kWindowModuleName};
}

// Loads the module and checks that it is of this build; null with the reason.
void* LoadModule(std::string& error) {
  const std::string exe = OwnPath(error);
  if (exe.empty()) return nullptr;
  const std::vector<std::string> paths = ModulePaths(exe);
  for (const std::string& path : paths) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      error = dlerror();
      return nullptr;
    }
    const auto build = reinterpret_cast<const char* (*)()>(dlsym(module, "kavelin_window_build"));
    const std::string expected = KAVELIN_VERSION "/" KAVELIN_WINDOW_INTERFACE;
    if (!build || !dlsym(module, "kavelin_window_run") || build() != expected) {
      error = path + " is not of this build (" + expected + ")";
      dlclose(module);
      return nullptr;
    }
    return module;
  }
  error = "no " + paths[0] + " nor " + paths[1];
  return nullptr;
}

int RunWindowModule(const Options& options, const std::function<void()>& program, SpeakerPort& speaker,
                    PrinterPort* printer) {
  std::string error;
  void* module = LoadModule(error);
  if (!module) {
    Warn("cannot load the window (" + error + "); --headless runs without one");
    return 1;
  }
  // Left loaded to the end: the window's libraries may keep threads and handlers.
  const auto run = reinterpret_cast<int (*)(const WindowCall*)>(dlsym(module, "kavelin_window_run"));
  const WindowCall call{&options, &program, &speaker, printer, processStart};
  return run(&call);
}

#endif

}  // namespace

int RunFrontend(int argc, char** argv, const std::function<void()>& program, SpeakerPort& speaker) {
  return RunCommandLine(argc, argv, program, speaker, RunWindowModule);
}

}  // namespace platform
