// The desktop program's process: a headless run starts without the window's
// libraries, and a window that cannot be loaded is one line and exit 1.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;

using testcommand::Outcome;
using testcommand::RunCommand;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The dynamic loader names every object it loads (LD_DEBUG=files); the run
// without a display is the control that the window's do show up there.
TEST(Process, HeadlessLoadsNoWindowLibrariesAndAWindowRunDoes) {
  const std::string binary = KAVELIN_BINARY;
  const Outcome headless = RunCommand("LD_DEBUG=files " + binary + " --headless --keys nY --printer /dev/null");
  EXPECT_EQ(headless.status, 0) << headless.out;
  ASSERT_TRUE(Has(headless.out, "file=libstdc++")) << "no loader trace: " << headless.out;
  for (const char* library : {"kavelin-window", "libSDL2", "libX11"}) {
    EXPECT_FALSE(Has(headless.out, library)) << library;
  }

  const Outcome windowed =
      RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 LD_DEBUG=files " + binary + " --no-sound");
  EXPECT_EQ(windowed.status, 1);
  for (const char* library : {"kavelin-window.so", "libSDL2"}) EXPECT_TRUE(Has(windowed.out, library)) << library;
}

// A copy of the program alone in a folder, with what stands in for its module.
class LoneProgram : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kavelin-lone-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(KAVELIN_BINARY, dir_ / "kavelin");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Program() const { return (dir_ / "kavelin").string(); }
  fs::path Module() const { return dir_ / "kavelin-window.so"; }

  fs::path dir_;
};

TEST_F(LoneProgram, AWindowItCannotLoadIsOneLineAndExitOneAndHeadlessStillRuns) {
  // A shared object without the module's entries: the PNG library this test has loaded.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&png_access_version_number), &info), 0);
  const std::string another = info.dli_fname;

  const std::string prefix = "kavelin: cannot load the window (";
  const std::string suffix = "); --headless runs without one\n";
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file; "": a copy of another shared object, or of `copy`
    std::string says;
    std::string copy = {};
  };
  const Case cases[] = {
      {"missing", nullptr, "no " + Module().string() + " nor " + (dir_ / "../lib/kavelin/kavelin-window.so").string()},
      {"not a shared object", "#!/bin/sh\n", Module().string()},
      {"another library", "", Module().string() + " is not of this build"},
      {"a module of another build", "", Module().string() + " is not of this build", KAVELIN_OTHER_BUILD_WINDOW},
      {"a module of this version and another interface", "", Module().string() + " is not of this build",
       KAVELIN_OTHER_INTERFACE_WINDOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Module());
    if (c.content && !*c.content) {
      fs::copy_file(c.copy.empty() ? another : c.copy, Module());
    } else if (c.content) {
      std::ofstream(Module()) << c.content;
    }
    const Outcome r = RunCommand(Program() + " --no-sound --printer /dev/null");
    EXPECT_EQ(r.status, 1);
    ASSERT_GT(r.out.size(), prefix.size() + suffix.size()) << r.out;
    EXPECT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - suffix.size()), suffix) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    EXPECT_FALSE(Has(r.out, "ran")) << r.out;
  }
  const Outcome headless = RunCommand(Program() + " --headless --keys nY --printer /dev/null");
  EXPECT_EQ(headless.status, 0) << headless.out;
  EXPECT_EQ(headless.out, "");
}

// The build string's interface is a hash of the headers outside the module's
// folder that the module includes, directly or not: a change to one of them
// makes another interface, a change to the module's own headers or to a header
// it never reaches does not.
TEST(WindowInterface, FollowsTheHeadersTheProgramAndTheModuleShare) {
  const fs::path tree = fs::temp_directory_path() / ("kavelin-interface-" + std::to_string(getpid()));
  fs::remove_all(tree);
  fs::create_directories(tree);
  for (const char* dir : {"platform", "runtime", "console", "SOUNDS", "MODULES", "GAMEMODS", "KAVELIN", "cmake"}) {
    fs::copy(fs::path(KAVELIN_SOURCE_DIR) / dir, tree / dir, fs::copy_options::recursive);
  }
  const auto interface = [&] {
    const fs::path out = tree / "interface.h";
    const Outcome r = RunCommand(std::string(KAVELIN_CMAKE) + " -DTOP=" + tree.string() + " -DOUT=" + out.string() +
                                 " -P " + (tree / "cmake/window_interface.cmake").string());
    EXPECT_EQ(r.status, 0) << r.out;
    std::ifstream in(out);
    std::string line, value;
    while (std::getline(in, line)) {
      if (line.rfind("#define KAVELIN_WINDOW_INTERFACE ", 0) == 0) value = line;
    }
    EXPECT_FALSE(value.empty());
    return value;
  };
  const auto touch = [&](const char* header) { std::ofstream(tree / header, std::ios::app) << "// changed\n"; };

  const std::string original = interface();
  touch("platform/sdl/window.h");  // the module's own
  touch("console/console.h");      // the game's, which the module never includes
  EXPECT_EQ(interface(), original);
  const struct {
    const char* header;
    const char* why;
  } shared[] = {
      {"platform/cli/window_module.h", "the call itself"},
      {"platform/cli/options.h", "reached only through the call's header"},
      {"platform/machine.h", "the machine the module takes from the program"},
  };
  std::string before = original;
  for (const auto& s : shared) {
    touch(s.header);
    const std::string after = interface();
    EXPECT_NE(after, before) << s.header << ": " << s.why;
    before = after;
  }
  fs::remove_all(tree);
}

}  // namespace
