// The settings file: its lines, its errors, and the command line over it. The
// whole test program runs with an empty config folder of its own, so that no
// test (nor any program it starts) reads the settings of the user running it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "SOUNDS/sounds.h"
#include "env_var.h"
#include "platform/cli/command_line.h"
#include "platform/cli/settings.h"
#include "platform_program.h"

namespace {

namespace fs = std::filesystem;

// Registered once for the whole run: googletest calls SetUp before the first test and TearDown
// after the last one.
class ScratchConfig : public testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the name has to be a writable array and not a pointer
    // to a literal.
    char name[] = "/tmp/kavelin-config-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    setenv("XDG_CONFIG_HOME", name, 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

 private:
  fs::path dir_;
};

// The initialiser does the work: it runs before main, so the environment is registered before any
// test starts. The variable itself is not read, and googletest takes ownership of the object and
// deletes it.
[[maybe_unused]] testing::Environment* const scratchConfig = testing::AddGlobalTestEnvironment(new ScratchConfig);

// Gives each test a folder of its own, laid out like a config folder. The fixture leaves
// XDG_CONFIG_HOME alone, so a test either hands Conf() to ReadSettings or sets the variable itself
// before code that looks the path up.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kavelin-settings-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    fs::create_directories(dir / "kavelin");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Conf() const { return (dir / "kavelin" / "kavelin.conf").string(); }
  // Opening the file truncates what an earlier Write left, and the temporary stream closes at the
  // end of the statement, so the next read sees the whole text. Writing through a link would
  // change its target.
  void Write(const std::string& text) const { std::ofstream(Conf(), std::ios::binary) << text; }

  fs::path dir;
};

TEST_F(SettingsTest, EachBadLineIsNamedWithItsNumber) {
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"foo = 1\n", "line 1: unknown setting \"foo\""},
      {"# mine\n\nscale = 0\n", "line 3: scale needs a whole number from 1 to 16, not '0'"},
      {"scale = big\n", "line 1: scale needs a whole number"},
      {"fullscreen = maybe\n", "line 1: fullscreen takes true or false, not 'maybe'"},
      {"no-sound =\n", "line 1: no-sound takes true or false, not ''"},
      {"printer =   \n", "line 1: printer needs a value"},
      {"scale\n", "line 1: expected \"name = value\", not \"scale\""},
      {" = 3\n", "line 1: expected \"name = value\""},
      {"scale = 2\r\nscale = 3\r\n", "line 2: \"scale\" is set twice (first on line 1)"},
      {"--scale = 2\n", "line 1: unknown setting \"--scale\""},
      {"Scale = 2\n", "line 1: unknown setting \"Scale\""},
      {"headless = true\n", "unknown setting \"headless\""},  // only the window's options
      {"keys = abc\n", "unknown setting \"keys\""},
      {"volume = loud\n", "line 1: volume needs a whole number from 0 to 100, not 'loud'"},
      {"scale = 2 # big\n", "scale needs a whole number"},  // comments take a line of their own
      // The file's own text is shown cut short, its control characters as '?'.
      {"\x1b[31mred = 1\n", "line 1: unknown setting \"?[31mred\""},
      {"fullscreen = \a\x1b]0;x\a\n", "line 1: fullscreen takes true or false, not '??]0;x?'"},
      {"scale = 2\n" + std::string(60000, 'x') + "\n",
       "line 2: expected \"name = value\", not \"" + std::string(40, 'x') + "...\""},
  };
  for (const auto& c : cases) {
    Write(c.text);
    // New options for each case, so no value set before an error carries over into the next one.
    platform::Options o;
    std::string error;
    EXPECT_FALSE(platform::ReadSettings(Conf(), o, error)) << c.text;
    // A search backwards from position 0 can match only at position 0, so this checks that the
    // message starts with the path.
    EXPECT_EQ(error.rfind(Conf() + ", ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    EXPECT_LT(error.size(), Conf().size() + 120);
  }
}

// The file is read within bounds: a pipe nobody writes to is given up after a
// while, and a file longer than 64 KB (or a device with no end) is refused.
TEST_F(SettingsTest, APipeOrAnEndlessFileIsRefusedWithTheReason) {
  platform::Options o;
  std::string error;
  ASSERT_EQ(mkfifo(Conf().c_str(), 0600), 0);
  // No writer ever opens the pipe, so the read ends only by its time limit; 200 ms keeps the test
  // short and shows up in the message.
  EXPECT_FALSE(platform::ReadSettings(Conf(), o, error, std::chrono::milliseconds(200)));
  EXPECT_EQ(error, Conf() + ": cannot read: no program wrote to it within 200 ms");

  const std::string tooLong = Conf() + ": longer than the limit of 65536 bytes (64 KB) for a settings file";
  fs::remove(Conf());
  // The device yields zeros without end and has no length to check beforehand, so the limit has to
  // take effect while reading.
  fs::create_symlink("/dev/zero", Conf());
  EXPECT_FALSE(platform::ReadSettings(Conf(), o, error));
  EXPECT_EQ(error, tooLong);

  // The link has to go first, or Write would follow it into /dev/zero and leave no file to
  // measure.
  fs::remove(Conf());
  // The first line, its line end and the '#' are 11 bytes and the last line end is 1, so 65524
  // dashes make 65536, the largest size accepted. The extra line end written below makes it 65537,
  // which is refused.
  const std::string text = "scale = 2\n#" + std::string(65536 - 12, '-') + "\n";  // 64 KB to the byte
  Write(text);
  EXPECT_TRUE(platform::ReadSettings(Conf(), o, error)) << error;
  EXPECT_EQ(o.scale, 2);
  Write(text + "\n");
  o = {};
  EXPECT_FALSE(platform::ReadSettings(Conf(), o, error));
  EXPECT_EQ(error, tooLong);
}

TEST_F(SettingsTest, AMissingFileIsNothingAndAnUnreadableOneAnError) {
  platform::Options o;
  std::string error;
  EXPECT_TRUE(platform::ReadSettings(Conf(), o, error)) << error;
  EXPECT_TRUE(platform::ReadSettings((dir / "no-folder" / "kavelin.conf").string(), o, error)) << error;
  // A plain file stands where the path needs a folder. The system reports this differently from a
  // missing name, yet it also counts as no settings file.
  std::ofstream(dir / "plain") << "x";
  EXPECT_TRUE(platform::ReadSettings((dir / "plain" / "kavelin.conf").string(), o, error)) << error;
  // A folder under the file's own name does exist, so it is an error and not taken for a missing
  // file.
  fs::create_directory(Conf());
  EXPECT_FALSE(platform::ReadSettings(Conf(), o, error));
  EXPECT_EQ(error, Conf() + ": cannot read: Is a directory");
}

TEST_F(SettingsTest, FlagsTakeTheUsualWordsForTrueAndFalse) {
  // clang-format off
  for (const auto& [word, on] : std::vector<std::pair<std::string, bool>>{
           {"true", true}, {"yes", true}, {"on", true}, {"1", true}, {"TRUE", true}, {"Yes", true},
           {"false", false}, {"no", false}, {"off", false}, {"0", false}, {"Off", false}}) {
    // clang-format on
    Write("fullscreen = " + word + "\n\tinteger-scaling=" + word + "\nno-sound   =   " + word + "   \n");
    platform::Options o;
    std::string error;
    ASSERT_TRUE(platform::ReadSettings(Conf(), o, error)) << word << ": " << error;
    EXPECT_EQ(o.fullscreen, on) << word;
    EXPECT_EQ(o.integerScaling, on) << word;
    EXPECT_EQ(o.noSound, on) << word;
  }
}

TEST_F(SettingsTest, TheCommandLineWinsOverTheFile) {
  EnvVar config("XDG_CONFIG_HOME", dir.string());
  EnvVar home("HOME", (dir / "home").string());
  Write("# kept by the player\nscale = 3\nprinter = ~/charts/chart.txt\ninteger-scaling = yes\nvolume = 20\n\n");
  platform::Options o;
  std::string error;
  ASSERT_TRUE(platform::WindowOptions({}, o, error)) << error;
  EXPECT_EQ(o.scale, 3);
  // The "~/" in the file's value is expanded with HOME, which is why the test sets that variable
  // too.
  EXPECT_EQ(o.printer, (dir / "home" / "charts" / "chart.txt").string());
  EXPECT_TRUE(o.integerScaling);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_EQ(o.volume, 20);

  // Cleared so that what the file supplies below comes from this second call and is not left from
  // the first.
  o = {};
  ASSERT_TRUE(
      platform::WindowOptions({"--scale", "5", "--printer=/dev/null", "--fullscreen", "--volume", "70"}, o, error))
      << error;
  EXPECT_EQ(o.scale, 5);
  EXPECT_EQ(o.volume, 70);
  EXPECT_EQ(o.printer, "/dev/null");
  // One flag is given only in the file and the other only on the command line, so the two are
  // merged setting by setting.
  EXPECT_TRUE(o.integerScaling && o.fullscreen);
}

TEST_F(SettingsTest, ThePathFollowsTheConfigFolderAndIsShownFromHome) {
  {
    EnvVar config("XDG_CONFIG_HOME", std::nullopt);
    EnvVar home("HOME", dir.string());
    EXPECT_EQ(platform::SettingsPath(), (dir / ".config" / "kavelin" / "kavelin.conf").string());
    EXPECT_EQ(platform::ShownPath(platform::SettingsPath()), "~/.config/kavelin/kavelin.conf");
    fs::create_directories(dir / ".config" / "kavelin");
    std::ofstream(dir / ".config" / "kavelin" / "kavelin.conf") << "scale = 2\n\nfoo = bar\n";
    platform::Options o;
    std::string error;
    EXPECT_FALSE(platform::WindowOptions({}, o, error));
    // WindowOptions reports the path in its short form, while ReadSettings names it as it was
    // passed.
    EXPECT_EQ(error, "~/.config/kavelin/kavelin.conf, line 3: unknown setting \"foo\"");
  }
  {
    EnvVar config("XDG_CONFIG_HOME", "relative/ignored");  // not absolute: not a config folder
    EnvVar home("HOME", "/home/player");
    EXPECT_EQ(platform::SettingsPath(), "/home/player/.config/kavelin/kavelin.conf");
    // "/home/player" begins this text but is not a folder on the path, so HOME must match whole
    // path components to become "~".
    EXPECT_EQ(platform::ShownPath("/home/playerone/x"), "/home/playerone/x");
  }
}

// Runs the command line in this process and returns its exit status. The program name is inserted
// before any pointer is taken, since insertion can move the strings; args then keeps them alive
// and writable during the call.
int RunKavelin(std::vector<std::string> args) {
  args.insert(args.begin(), "kavelin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return platform::RunCommandLine(static_cast<int>(argv.size()), argv.data(), EchoProgram, SOUNDS::Player(), nullptr);
}

TEST_F(SettingsTest, ABadFileStopsAWindowRunButNotAHeadlessOne) {
  EnvVar config("XDG_CONFIG_HOME", dir.string());
  Write("scale = 99\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunKavelin({"--no-sound"}), 2);  // before any window opens
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kavelin: " + Conf() + ", line 1: scale needs a whole number from 1 to 16, not '99'\n");
  // --help and --version still answer, and say where the file is.
  testing::internal::CaptureStdout();
  // The file still holds the bad scale here, so status 0 shows that it does not stop --help.
  EXPECT_EQ(RunKavelin({"--help"}), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Settings file: " + Conf() + "\n"), std::string::npos);
  // A headless run depends on its command line alone: the printer of the file
  // is not its printer either.
  Write("printer = " + (dir / "paper").string() + "\n");
  {
    EnvVar path("PATH", (dir / "kavelin").string());  // no spooler there
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunKavelin({"--headless", "--keys", "p"}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error 68: Device unavailable"), std::string::npos);
    // Had the file's printer been used, the output would have gone to this path; together with the
    // error above, its absence shows that the setting was ignored.
    EXPECT_FALSE(fs::exists(dir / "paper"));
  }
  // With no '=' this line would be refused by ReadSettings, so status 0 shows that the headless
  // run does not depend on the file being valid.
  Write("bogus\n");
  EXPECT_EQ(RunKavelin({"--headless", "--keys", "ab"}), 0);
}

}  // namespace
