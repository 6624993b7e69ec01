// The command line: options, headless runs end to end with every output, the
// printer choices, and the real program's exit statuses.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SOUNDS/sounds.h"
#include "platform/cli/command_line.h"
#include "platform/cli/options.h"
#include "platform/shown_text.h"
#include "platform_program.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison and not as an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Options, AcceptsWhatTheMachineCanBeSetUpWith) {
  platform::Options o;
  std::string error;
  ASSERT_TRUE(platform::ParseOptions({"--headless", "--clock=23:59:59.50", "--keys", "", "--screenshot", "a.png",
                                      "--screen-text", "a.txt", "--tones", "a.tones", "--printer", "/dev/null"},
                                     o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_DOUBLE_EQ(o.clockSeconds, 86399.5);
  EXPECT_EQ(o.keys, "");
  EXPECT_EQ(o.printer, "/dev/null");
  o = {};
  ASSERT_TRUE(platform::ParseOptions({"--fullscreen", "--scale", "3", "--integer-scaling", "--no-sound", "--volume=0"},
                                     o, error));
  EXPECT_TRUE(o.fullscreen && o.integerScaling && o.noSound);
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.volume, 0);
  o = {};  // the tops of the ranges
  ASSERT_TRUE(platform::ParseOptions({"--scale", "16", "--volume", "100"}, o, error)) << error;
  EXPECT_EQ(o.scale, 16);
  EXPECT_EQ(o.volume, 100);
  o = {};
  ASSERT_TRUE(platform::ParseOptions({"--headless", "--no-sound"}, o, error)) << error;  // harmless without a window
  EXPECT_TRUE(o.noSound);
  EXPECT_EQ(platform::Options{}.volume, 50);
  EXPECT_DOUBLE_EQ(platform::Options{}.clockSeconds, 43200);
}

TEST(Options, RefusesWithAMessageNamingTheProblem) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"play"}, "unexpected argument 'play'"},
      {{"--scale", "0"}, "--scale needs a whole number"},
      {{"--scale", "2x"}, "--scale needs a whole number"},
      {{"--scale"}, "--scale needs a value"},
      {{"--headless", "--clock", "24:00:00"}, "--clock needs a time of day"},
      {{"--keys", "a"}, "--keys needs --headless"},
      {{"--headless", "--fullscreen"}, "--fullscreen is for the window"},
      {{"--headless", "--keys", "a", "--keys-file", "f"}, "cannot be used together"},
      {{"--headless", "--headless"}, "given twice"},
      {{"--fullscreen=yes"}, "takes no value"},
      {{"--printer", ""}, "--printer needs a value"},
      {{"--volume", "101"}, "--volume needs a whole number from 0 to 100, not '101'"},
      {{"--volume", "-10"}, "--volume needs a whole number from 0 to 100"},
      {{"--volume", "5 0"}, "--volume needs a whole number from 0 to 100"},
      {{"--volume"}, "--volume needs a value"},
      {{"--headless", "--volume", "50"}, "--volume is for the window"},
  };
  // The message need only contain the fragment, so the wording around it can change. Every case
  // needs at least one argument, because args[0] labels a failure.
  for (const auto& c : cases) {
    platform::Options o;
    std::string error;
    EXPECT_FALSE(platform::ParseOptions(c.args, o, error)) << c.args[0];
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// Runs the command line in this process with the echo program, as the real program would.
int RunKavelin(std::vector<std::string> args) {
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return platform::RunCommandLine(static_cast<int>(argv.size()), argv.data(), EchoProgram, SOUNDS::Player(), nullptr);
}

// Gives each test an empty directory of its own, removed afterwards with all that the run wrote
// there; At names a file in it.
class FrontendTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kavelin-frontend-XXXXXX";
    // mkdtemp replaces the X's in place, so name has to be a writable array and holds the real
    // path only after the call.
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string At(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(FrontendTest, HeadlessRunWritesEveryOutputAskedFor) {
  std::ofstream(At("keys")) << "hi{up}\ntp{wait 2}x\n";
  EXPECT_EQ(RunKavelin({"--headless", "--clock", "23:59:59.50", "--keys-file", At("keys"), "--screenshot", At("s.png"),
                        "--screen-text", At("s.txt"), "--tones", At("tones"), "--printer", At("paper")}),
            0);
  const std::string text = ReadFile(At("s.txt"));
  EXPECT_EQ(text.substr(0, 81), "READY" + std::string(75, ' ') + "\n");
  EXPECT_EQ(text.substr(81, 8), "hi^tpx  ");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  const std::string tones = ReadFile(At("tones"));
  EXPECT_EQ(tones.rfind("tone 440 ", 0), 0u) << tones;
  EXPECT_EQ(std::count(tones.begin(), tones.end(), '\n'), 1);
  EXPECT_EQ(ReadFile(At("paper")), "PRINTED\r\n");
  const std::string png = ReadFile(At("s.png"));
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x5e", 8));  // 640 x 350
}

TEST_F(FrontendTest, ProgramErrorsAndBadScriptsHaveTheirStatuses) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunKavelin({"--headless", "--keys", "ab!", "--screen-text", At("s.txt")}), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error 5: Illegal function call"), std::string::npos);
  EXPECT_TRUE(fs::exists(At("s.txt")));  // the outputs are written all the same

  echoedKeys = {"untouched"};
  // The column counts characters, not bytes.
  for (const auto& [keys, says] : {std::pair{"ab{f13}", "--keys, column 3: unknown key {f13}"},
                                   {"\u00e9{f13}", "--keys, column 2: unknown key {f13}"},
                                   {"ab\n\u00e9\u00e9{f13}", "--keys, line 2, column 3: unknown key {f13}"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunKavelin({"--headless", "--keys", keys, "--screen-text", At("t.txt")}), 2);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(says), std::string::npos) << message;
    EXPECT_EQ(echoedKeys, std::vector<std::string>{"untouched"});  // refused before the program starts
    EXPECT_FALSE(fs::exists(At("t.txt")));
  }

  testing::internal::CaptureStderr();
  EXPECT_EQ(RunKavelin({"--headless", "--keys-file", At("missing")}), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read --keys-file"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunKavelin({"--headless", "--keys-file", dir.string()}), 2);  // a directory
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read --keys-file"), std::string::npos);
}

TEST(ShownText, CutsFileTextAndMasksWhatATerminalActsOn) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"scale = 2", "scale = 2"},
      {"a\x1b[2Jb\a\r\n\t", "a?[2Jb????"},
      {"\x7f\xc2\x9bz", "??z"},                           // DEL, and CSI as a C1 control
      {"caf\xc3\xa9 \xff\xfe \xc3", "caf\xc3\xa9 ?? ?"},  // UTF-8 kept, broken bytes masked
      {std::string(40, 'x'), std::string(40, 'x')},
      {std::string(41, 'x'), std::string(40, 'x') + "..."},
      {std::string(39, 'x') + "\xc3\xa9\xc3\xa9", std::string(39, 'x') + "\xc3\xa9..."},  // characters, not bytes
      {std::string(10 << 20, '\x1b'), std::string(40, '?') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ShownText(c.text), c.shown) << c.text.substr(0, 50);
}

// Text from the key script file and from a recording's first line, in a
// message: cut short, control characters shown as '?'.
TEST_F(FrontendTest, FileTextInMessagesIsCutAndMasked) {
  const struct {
    const char* option;
    std::string text, says;
  } cases[] = {
      {"--keys-file", "ab{\x1b[2J" + std::string(5000, 'x') + "}",
       ", column 3: unknown key {?[2J" + std::string(36, 'x') + "...}\n"},
      {"--replay", "kavelin-record 1 kavelin 9.9\x1b]0;owned\a\n", ", line 1: recorded by kavelin 9.9?]0;owned?; "},
      {"--replay", "kavelin-record 7 kavelin \x1b[5m" + std::string(100, 'v') + "\n",
       ", line 1: a recording in format 7 by kavelin ?[5m" + std::string(36, 'v') + "...; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::ofstream(At("file"), std::ios::binary | std::ios::trunc) << c.text;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunKavelin({"--headless", c.option, At("file")}), 2);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(std::string(c.option) + " " + At("file") + c.says), std::string::npos) << message;
    EXPECT_EQ(std::count_if(message.begin(), message.end(), [](unsigned char b) { return b < 0x20 || b == 0x7f; }), 1)
        << message;  // the line's end
    EXPECT_LT(message.size(), 250u);
  }
}

// An output that cannot be a file is refused before the program starts, with
// the reason the write would give after it, and nothing is written.
TEST_F(FrontendTest, OutputsThatCannotBeWrittenAreRefusedBeforeTheRun) {
  fs::create_directory(At("folder"));
  std::ofstream(At("plain")) << "x";
  fs::create_directory(At("locked"));
  fs::permissions(At("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  const bool privileged = access(At("locked").c_str(), W_OK) == 0;  // root may write there all the same
  const struct {
    std::string option, path, says;
  } cases[] = {
      {"--screenshot", At("folder"), std::strerror(EISDIR)},
      {"--screenshot", At("folder") + "/", std::strerror(EISDIR)},
      {"--screen-text", At("new") + "/", "a file's name cannot end in \"/\""},
      {"--tones", At("missing/tones"), std::strerror(ENOENT)},
      {"--tones", At("plain/tones"), std::strerror(ENOTDIR)},
      {"--record", At("folder"), std::strerror(EISDIR)},
      {"--screen-text", At("locked/s.txt"), privileged ? "" : std::strerror(EACCES)},
  };
  for (const auto& c : cases) {
    if (c.says.empty()) continue;
    SCOPED_TRACE(c.option + " " + c.path);
    echoedKeys = {"untouched"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunKavelin({"--headless", "--keys", "ab", "--printer", At("paper"), c.option, c.path}), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kavelin: cannot write " + c.option + " " + c.path + ": " + c.says + "\n");
    EXPECT_EQ(echoedKeys, std::vector<std::string>{"untouched"});
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // folder, plain, locked
  // A device, and a new file in a folder that may be written, are for the write.
  EXPECT_EQ(RunKavelin({"--headless", "--keys", "ab", "--screenshot", "/dev/null", "--tones", At("folder/t")}), 0);
  EXPECT_TRUE(fs::exists(At("folder/t")));
  fs::permissions(At("locked"), fs::perms::owner_all);
}

// Without --printer the spooler is used, found on PATH.
class SpoolerOnPath : public FrontendTest {
 protected:
  void SetUp() override {
    FrontendTest::SetUp();
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    oldPath = getenv("PATH");
    // The test's directory becomes the whole of PATH, so the machine's own spooler cannot be found
    // and only commands the test puts there can.
    setenv("PATH", dir.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    FrontendTest::TearDown();
  }
  std::string oldPath;
};

TEST_F(SpoolerOnPath, AStandInLpGetsThePage) {
  std::ofstream(At("lpstat")) << "#!/bin/sh\necho 'system default destination: desk'\n";
  std::ofstream(At("lp")) << "#!/bin/sh\nexec /bin/cat > \"${0%/*}/job\"\n";  // PATH has nothing else
  // Files made by ofstream are not executable. Each stream above is a temporary that closes at the
  // end of its statement, so the scripts are complete by now.
  fs::permissions(At("lpstat"), fs::perms::owner_all);
  fs::permissions(At("lp"), fs::perms::owner_all);
  EXPECT_EQ(RunKavelin({"--headless", "--keys", "p"}), 0);
  EXPECT_EQ(ReadFile(At("job")), "PRINTED\r\n");  // handed over at the end
}

TEST_F(SpoolerOnPath, NoSpoolerIsNoPrinter) {
  testing::internal::CaptureStderr();
  // With the directory left empty there is no lp to find, and the first attempt to print ends the
  // program with an error.
  EXPECT_EQ(RunKavelin({"--headless", "--keys", "p"}), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error 68: Device unavailable"), std::string::npos);
}

// The real program, as a user starts it.
using testcommand::Outcome;

// Everything is joined into one command line, so args must carry its own quotes, as '{wait x}'
// does below. env goes in front of the binary and may be a whole env command.
Outcome RunBinary(const std::string& args, const std::string& env = "") {
  return testcommand::RunCommand(env + " " + std::string(KAVELIN_BINARY) + " " + args);
}

TEST(Binary, HelpListsEveryOptionAndVersionSaysWhichItIs) {
  const Outcome help = RunBinary("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--fullscreen", "--scale N", "--integer-scaling", "--no-sound", "--volume N",
                             "--printer PATH", "--headless", "--clock HH:MM:SS[.hh]", "--keys TEXT", "--keys-file FILE",
                             "--screenshot FILE.png", "--screen-text FILE", "--tones FILE", "--help", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const Outcome version = RunBinary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kavelin ", 0), 0u);
}

TEST(Binary, BadOptionsAndScriptsExitWithTwo) {
  // In turn: an unknown option, a scale out of range, a time without seconds, and a key script
  // that does not parse.
  for (const char* args : {"--bogus", "--scale 99", "--headless --clock 12:00", "--headless --keys '{wait x}'"}) {
    const Outcome r = RunBinary(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out.rfind("kavelin: ", 0), 0u) << r.out;
  }
}

TEST(Binary, NoDisplaySaysSoAndSuggestsHeadless) {
  const Outcome r = RunBinary("--no-sound", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
  EXPECT_EQ(r.status, 1);
#ifdef KAVELIN_NO_WINDOW
  // A build without the window says so before any display is looked for.
  EXPECT_NE(r.out.find("this build has no window"), std::string::npos) << r.out;
#else
  EXPECT_NE(r.out.find("cannot open a window"), std::string::npos) << r.out;
#endif
  EXPECT_NE(r.out.find("--headless"), std::string::npos);
}

}  // namespace
