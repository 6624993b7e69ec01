// The scratch folder of a test that runs the window: a config folder of its own
// whose user-dirs name a pictures folder inside it (where Ctrl+F5 saves), and
// SDL's disk sound driver writing to /dev/null. The environment is put back and
// the folder removed at the end of the test, also when it stops early.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "env_var.h"

class WindowScratch {
 public:
  explicit WindowScratch(const std::string& name) {
    std::string pattern = "/tmp/kavelin-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "config");
    std::ofstream(dir_ / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures().string() << "\"\n";
    config_.emplace("XDG_CONFIG_HOME", (dir_ / "config").string());
    driver_.emplace("SDL_AUDIODRIVER", "disk");
    sound_.emplace("SDL_DISKAUDIOFILE", "/dev/null");
  }
  ~WindowScratch() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  WindowScratch(const WindowScratch&) = delete;
  WindowScratch& operator=(const WindowScratch&) = delete;

  bool Made() const { return !dir_.empty(); }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path pictures() const { return dir_ / "pictures"; }

 private:
  std::filesystem::path dir_;
  std::optional<EnvVar> config_, driver_, sound_;
};
