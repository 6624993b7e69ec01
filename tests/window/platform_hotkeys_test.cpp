// The window's own keys: which keys they are and that the game never sees them,
// the volume on the samples, the WAV file of a capture, the pictures folder, and
// the whole of it in a window under a virtual X server.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SOUNDS/sounds.h"
#include "env_var.h"
#include "platform/frontend.h"
#include "platform/sdl/hotkeys.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/pictures_folder.h"
#include "platform/sdl/sound_tap.h"
#include "platform/sdl/timed_file.h"
#include "platform/sdl/wav_writer.h"
#include "platform_program.h"
#include "test_files.h"
#include "virtual_x.h"

namespace {

namespace fs = std::filesystem;
using platform::FrontendKey;

// The initializer list keeps the leading NUL, giving a two-byte string: Ext(63) is a NUL followed
// by the byte 63. Built from a C string literal it would end at the NUL and be empty.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// A key press made by hand, with no window or event queue. The fields not set here stay zero, and
// the scancode comes from SDL's own key map, so sym and scancode agree as they would in a real
// event.
SDL_Keysym Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = mod;
  k.scancode = SDL_GetScancodeFromKey(sym);
  return k;
}

// Owns a new folder under /tmp for the length of one test and removes it with everything in it at
// the end. If the folder could not be made, dir_ stays empty and the destructor removes nothing.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the real name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/kavelin-hotkeys-XXXXXX";
    if (mkdtemp(name)) dir_ = name;
  }
  ~Scratch() {
    // With an error code a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

TEST(FrontendKeys, EachIsTheWindowsAndNeverReachesTheGame) {
  const struct {
    SDL_Keysym key;
    FrontendKey does;
  } cases[] = {
      {Key(SDLK_RETURN, KMOD_LALT), FrontendKey::kFullscreen},  // full screen on and off
      {Key(SDLK_KP_ENTER, KMOD_RALT), FrontendKey::kFullscreen},
      {Key(SDLK_F5, KMOD_LCTRL), FrontendKey::kScreenshot},  // a PNG in the pictures folder
      {Key(SDLK_F5, KMOD_RCTRL | KMOD_LSHIFT), FrontendKey::kScreenshot},
      {Key(SDLK_F6, KMOD_LCTRL), FrontendKey::kCapture},          // a WAV file started or stopped
      {Key(SDLK_F7, KMOD_LCTRL), FrontendKey::kQuieter},          // the volume down by 10
      {Key(SDLK_F8, KMOD_RCTRL), FrontendKey::kLouder},           // the volume up by 10
      {Key(SDLK_F9, KMOD_LCTRL | KMOD_NUM), FrontendKey::kMute},  // muted and back
  };
  for (const auto& c : cases) {
    const std::string name = std::string(SDL_GetKeyName(c.key.sym)) + " mod " + std::to_string(c.key.mod);
    EXPECT_EQ(platform::FrontendKeyOf(c.key), c.does) << name;
    // Into the game's key buffer goes nothing: no keystroke, and no text after it.
    platform::KeyTranslator t;
    // Translator and buffer are new for each case, so no key of an earlier case can change the
    // result.
    platform::KeyBuffer buffer;
    // An empty string from KeyDown means no keystroke. SDL sends a key's text after its key-down
    // event, so the translator is given an "x" as well and has to swallow that too.
    if (std::string k = t.KeyDown(c.key); !k.empty()) buffer.Push(k);
    for (auto& k : t.Text("x")) buffer.Push(k);
    EXPECT_TRUE(buffer.Empty()) << name;
  }
  // The same function keys otherwise stay the game's, as on the PC.
  const struct {
    SDL_Keysym key;
    // A std::string and not a char pointer, because the expected keystrokes begin with a NUL.
    std::string keystroke;
  } game[] = {
      {Key(SDLK_F5), Ext(63)},
      {Key(SDLK_F9, KMOD_LSHIFT), Ext(92)},
      {Key(SDLK_F5, KMOD_LALT), Ext(108)},
      {Key(SDLK_F5, KMOD_LCTRL | KMOD_LALT), Ext(108)},
      {Key(SDLK_F10, KMOD_LCTRL), Ext(103)},
      {Key(SDLK_F4, KMOD_LCTRL), Ext(97)},
  };
  for (const auto& c : game) {
    // Ctrl alone makes F5 the window's, but Ctrl with Alt does not: that press gives the game the
    // same keystroke as Alt+F5, Ext(108). Ctrl with F4 or F10 is the game's too, which marks both
    // ends of the window's range, F5 to F9.
    EXPECT_EQ(platform::FrontendKeyOf(c.key), FrontendKey::kNone) << SDL_GetKeyName(c.key.sym);
    platform::KeyTranslator t;
    EXPECT_EQ(t.KeyDown(c.key), c.keystroke) << SDL_GetKeyName(c.key.sym) << " mod " << c.key.mod;
  }
}

TEST(FrontendKeys, TheVolumeStepsByTenWithinItsRangeAndMuteKeepsIt) {
  const SDL_Keysym down = Key(SDLK_F7, KMOD_LCTRL), up = Key(SDLK_F8, KMOD_LCTRL), mute = Key(SDLK_F9, KMOD_LCTRL);
  const struct {
    int start;
    std::vector<SDL_Keysym> keys;
    int volume;
    bool muted;
    // The factor expected on the samples is volume / 50, or 0 while muted: 40 gives 0.8, 70 gives
    // 1.4. A step past an end stops there, so 95 + 10 is 100 and 5 - 10 is 0.
    float gain;
    std::string says;  // the last line
  } cases[] = {
      {50, {down}, 40, false, 0.8f, "kavelin: volume 40\n"},
      {50, {up, up}, 70, false, 1.4f, "kavelin: volume 70\n"},
      {95, {up}, 100, false, 2.0f, "kavelin: volume 100\n"},
      {5, {down}, 0, false, 0.0f, "kavelin: volume 0\n"},
      {60, {mute}, 60, true, 0.0f, "kavelin: sound muted (Ctrl+F9 again: volume 60)\n"},
      {60, {mute, mute}, 60, false, 1.2f, "kavelin: volume 60\n"},
      {60, {mute, down}, 50, false, 1.0f, "kavelin: volume 50\n"},  // a step unmutes
  };
  for (const auto& c : cases) {
    platform::SoundTap tap;
    platform::FrontendKeys keys(c.start, false);
    // Attaching the tap is what lets a key press reach the samples; the gain is then read back
    // through the tap and not from the keys object.
    keys.Attach(&tap, 48000);
    testing::internal::CaptureStderr();
    for (const auto& k : c.keys) keys.Press(k, false);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(keys.Volume(), c.volume) << c.start;
    EXPECT_EQ(keys.Muted(), c.muted) << c.start;
    float sample = 0.25f;
    tap.Process(&sample, 1);
    // One sample through the tap shows the gain in force: at volume 40, 0.25 becomes 0.2. The
    // comparison allows for float rounding, as factors such as 0.8 have no exact binary form.
    EXPECT_FLOAT_EQ(sample, 0.25f * c.gain) << c.start;
    // rfind finds the start of the last message, so only the line of the final key press is
    // compared.
    EXPECT_EQ(lines.substr(lines.rfind("kavelin:")), c.says);
    // Each press prints exactly one line, also a step that is cut off at the end of the range.
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')), c.keys.size());
  }
  // A held key repeats the steps, not the mute.
  platform::FrontendKeys keys(50, false);
  testing::internal::CaptureStderr();
  // The second argument marks a repeat from a held key. The step counts, 50 to 60, while the
  // repeated mute is ignored; otherwise holding Ctrl+F9 would flip the sound on and off. No tap is
  // attached here, and the keys keep their state without one.
  keys.Press(up, true);
  keys.Press(mute, true);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys.Volume(), 60);
  EXPECT_FALSE(keys.Muted());
}

TEST(FrontendKeys, WithoutASoundDeviceThereIsNothingToCapture) {
  for (const bool off : {true, false}) {
    // The second argument says the sound was switched off by option. It changes only the reason
    // given for refusing a capture; the volume still steps from 50 to 60 in both cases, and its
    // line adds that the sound is off.
    platform::FrontendKeys keys(50, off);
    keys.Attach(nullptr, 0);
    testing::internal::CaptureStderr();
    keys.Press(Key(SDLK_F6, KMOD_LCTRL), false);
    keys.Press(Key(SDLK_F8, KMOD_LCTRL), false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("kavelin: no sound to capture: ") +
                  (off ? "the sound is off (--no-sound)" : "there is no sound device") +
                  "\nkavelin: volume 60; the sound is off\n");
  }
}

TEST(SoundTap, TheVolumeScalesTheSamplesAndTheCaptureTakesThemAsRendered) {
  const std::vector<float> rendered = {0.25f, -0.25f, 0.1234567f, -0.0000123f, 0.0f, 0.2f};
  const struct {
    int volume;
    float factor;
  } cases[] = {{50, 1.0f}, {0, 0.0f}, {100, 2.0f}, {25, 0.5f}};
  for (const auto& c : cases) {
    platform::SoundTap tap;
    tap.SetGain(platform::VolumeGain(c.volume));
    // Room for 64 samples, more than the six rendered, so nothing may be dropped here.
    tap.StartCapture(64);
    std::vector<float> out = rendered;
    tap.Process(out.data(), out.size());
    // Exact equality holds because the factors 0, 0.5, 1 and 2 scale these floats without
    // rounding.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], rendered[i] * c.factor) << c.volume << " " << i;
    if (c.volume == 50) {
      // Stricter than the comparison above, which takes 0.0 and -0.0 as equal: at volume 50 the
      // bytes themselves must be unchanged.
      EXPECT_EQ(std::memcmp(out.data(), rendered.data(), out.size() * sizeof(float)), 0) << "bit for bit";
    }
    std::vector<float> taken;
    // Starts at 1 so that the 0 expected below can only come from Take writing it.
    uint64_t dropped = 1;
    tap.Take(taken, dropped);
    EXPECT_EQ(taken, rendered) << c.volume;  // before the volume
    EXPECT_EQ(dropped, 0u);
  }
  // A copy without room drops the rest and counts it; a stopped capture takes nothing.
  platform::SoundTap tap;
  // Room for four of the six samples: the first four are kept in order and the last two are
  // counted as dropped.
  tap.StartCapture(4);
  std::vector<float> out = rendered;
  tap.Process(out.data(), out.size());
  std::vector<float> taken;
  uint64_t dropped = 0;
  tap.Take(taken, dropped);
  EXPECT_EQ(taken, std::vector<float>(rendered.begin(), rendered.begin() + 4));
  EXPECT_EQ(dropped, 2u);
  tap.StopCapture();
  tap.Process(out.data(), out.size());
  // Both variables still hold the results of the first Take, four samples and a count of 2.
  // Finding them empty and 0 shows that Take replaces what it is given and that the earlier
  // samples and count are not handed out twice.
  tap.Take(taken, dropped);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(dropped, 0u);
}

// Reads a little-endian number of up to four bytes, from the highest byte down: 44 AC 00 00 in hex
// gives 0xAC44, which is 44100. The cast to uint8_t keeps bytes from 0x80 up from being
// sign-extended into the result. The caller must make sure the bytes exist, as the index is not
// checked.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// The header of a mono 16-bit PCM WAV whose sizes agree with the file's length;
// the number of samples, or -1 with the failure.
int64_t WavSamples(const std::string& b, int rate) {
  // The size test has to come first: it stops the chain before anything reads past the end of a
  // short file. The two sizes follow from the length: seven samples are 14 bytes, so the file has
  // 58, the RIFF size is 50 and the data size 14.
  const bool ok = b.size() >= 44 && b.compare(0, 4, "RIFF") == 0 && Le(b, 4, 4) == b.size() - 8 &&
                  b.compare(8, 8, "WAVEfmt ") == 0 && Le(b, 16, 4) == 16 && Le(b, 20, 2) == 1 && Le(b, 22, 2) == 1 &&
                  Le(b, 24, 4) == static_cast<uint32_t>(rate) && Le(b, 28, 4) == static_cast<uint32_t>(rate) * 2 &&
                  Le(b, 32, 2) == 2 && Le(b, 34, 2) == 16 && b.compare(36, 4, "data") == 0 &&
                  Le(b, 40, 4) == b.size() - 44;
  EXPECT_TRUE(ok) << "a WAV header of " << b.size() << " bytes";
  return ok ? static_cast<int64_t>(b.size() - 44) / 2 : -1;
}

TEST(WavWriter, TheFileIsAWholeWavAfterEveryAppend) {
  Scratch scratch;
  const fs::path path = scratch.dir() / "a.wav";
  // O_EXCL makes the open fail if the file is already there, so the writer starts on an empty one.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  platform::WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Start(fd, 44100, error)) << error;
  // The header is complete right after Start, with a data size of 0.
  EXPECT_EQ(WavSamples(Slurp(path), 44100), 0);
  // Half scale, full scale, beyond full scale and silence, with both signs where there is one.
  const float samples[] = {0.5f, -0.5f, 1.0f, -1.0f, 3.0f, -3.0f, 0.0f};
  ASSERT_TRUE(wav.Append(samples, std::size(samples), 0, error)) << error;
  EXPECT_EQ(WavSamples(Slurp(path), 44100), 7);            // whole before it is closed
  ASSERT_TRUE(wav.Append(samples, 1, 3, error)) << error;  // a sample, then three of silence
  wav.Close();
  EXPECT_FALSE(wav.Open());
  const std::string b = Slurp(path);
  ASSERT_EQ(WavSamples(b, 44100), 11);
  // The scale is 32767 on both sides: 0.5 gives 16383.5, rounded to 16384, and 3.0 is cut to 1.0
  // and so to 32767. The lowest value is therefore -32767, not -32768. The last four are the
  // second Append.
  const int expected[] = {16384, -16384, 32767, -32767, 32767, -32767, 0, 16384, 0, 0, 0};
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Sample i starts at byte 44 + 2 * i. Le gives an unsigned value, and the cast brings the sign
    // back: 0xC000 becomes -16384.
    EXPECT_EQ(static_cast<int16_t>(Le(b, 44 + 2 * i, 2)), expected[i]) << i;
  }
  // The length can still be asked for after Close, and the silence counts: 7 + 1 + 3 samples.
  EXPECT_NEAR(wav.Seconds(), 11 / 44100.0, 1e-9);
}

TEST(PicturesFolder, UserDirsSetItAndElseItIsPicturesAtHome) {
  const struct {
    std::string text;
    std::string folder;
  } files[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/p/Bilder"},
      {"# XDG_PICTURES_DIR=\"$HOME/old\"\n  XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/p/b"},  // the last counts
      {"XDG_PICTURES_DIR=\"relative\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOMEWARD/x\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/unquoted\n", ""},
      {"", ""},
  };
  // An empty result means the text names no usable folder. $HOME is replaced only when a slash
  // follows, so $HOMEWARD is refused, and so are relative and unquoted values. A commented line is
  // passed over, while blanks before a setting are allowed.
  for (const auto& f : files) EXPECT_EQ(platform::PicturesInUserDirs(f.text, "/home/p"), f.folder) << f.text;

  // The folder as the program finds it: by xdg-user-dir where it is installed,
  // by the file itself where it is not (no PATH), and ~/Pictures without either.
  Scratch scratch;
  const fs::path home = scratch.dir() / "home", config = scratch.dir() / "config";
  fs::create_directories(home);
  fs::create_directories(config);
  // HOME and the configuration folder both point into the scratch folder, so the settings of
  // whoever runs the test do not decide the result.
  EnvVar homeVar("HOME", home.string());
  EnvVar configVar("XDG_CONFIG_HOME", config.string());
  EnvVar set("XDG_PICTURES_DIR", std::nullopt);
  for (const bool tool : {true, false}) {
    EnvVar path("PATH", tool ? std::optional<std::string>() : std::optional<std::string>(""));
    std::string error;
    // Clears what the first pass left, so the second also begins without the file. On the first
    // pass there is nothing to remove, which is no error.
    fs::remove(config / "user-dirs.dirs");
    EXPECT_EQ(platform::PicturesFolder(error), (home / "Pictures").string()) << tool;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // PicturesFolder looks for it. The slash at the end of the setting must not appear in the
    // result.
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/shots/\"\n";
    EXPECT_EQ(platform::PicturesFolder(error), (home / "shots").string()) << tool;
    // Opening the file again empties it first, so this line replaces the one before. A setting
    // that is the home folder itself counts as no pictures folder, and the answer falls back to
    // ~/Pictures.
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";  // none
    EXPECT_EQ(platform::PicturesFolder(error), (home / "Pictures").string()) << tool;
  }
}

TEST(PicturesFolder, NamesAreTakenByTheTimeAndNeverReplaced) {
  Scratch scratch;
  // Two missing levels, one with a space in its name, which CreateTimedFile has to make itself.
  const fs::path folder = scratch.dir() / "made" / "if missing";
  tm when{};
  // tm counts years from 1900 and months from 0, so month 2 is March.
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 9;
  when.tm_hour = 21;
  when.tm_min = 5;
  when.tm_sec = 7;
  // -1 lets mktime work out whether daylight saving applies. The time is local, as is the one in
  // the names, so the expected names hold in any time zone.
  when.tm_isdst = -1;
  const std::time_t at = mktime(&when);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string path, error;
    // The same second is asked for three times: the first file gets the plain name, the next ones
    // -2 and -3. The descriptor comes back open and is the caller's to close.
    const int fd = platform::CreateTimedFile(folder.string(), ".png", at, path, error);
    ASSERT_GE(fd, 0) << error;
    close(fd);
    names.push_back(fs::path(path).filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"kavelin-20240309-210507.png", "kavelin-20240309-210507-2.png",
                                             "kavelin-20240309-210507-3.png"}));
  std::string path, error;
  // No folder can be made under /proc, not even by root, so this fails whatever rights the test
  // runs with.
  EXPECT_EQ(platform::CreateTimedFile("/proc/no/such", ".wav", at, path, error), -1);
  // rfind from position 0 tests for a prefix; the system's reason after the colon is left open.
  EXPECT_EQ(error.rfind("cannot make the folder /proc/no/such: ", 0), 0u) << error;
}

// The program in a window with the pictures folder in a scratch folder and the
// disk audio driver: Ctrl+F5 saves what --screenshot saves of the same screen,
// Ctrl+F6 starts and stops a capture and the end closes a second one, both whole
// WAV files, and the game reads none of the window's keys.
TEST(FrontendKeysWindow, AScreenshotAndTwoCapturesBesideIt) {
  virtualx::Server server;
  if (const std::string why = server.Start({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
  Scratch scratch;
  const fs::path config = scratch.dir() / "config", pictures = scratch.dir() / "pictures";
  fs::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
  EnvVar configVar("XDG_CONFIG_HOME", config.string());
  EnvVar driver("SDL_AUDIODRIVER", "disk");
  // SDL's disk driver writes the sound to a file instead of a device, here to nowhere, so the test
  // needs no sound hardware.
  EnvVar diskFile("SDL_DISKAUDIOFILE", "/dev/null");

  std::string trace;
  const auto files = [&](const char* extension) {
    std::vector<fs::path> found;
    std::error_code ignored;
    // The pictures folder does not exist until the first file is saved. With an error code the
    // iterator is then simply empty, and the result is no files instead of an exception.
    for (const auto& entry : fs::directory_iterator(pictures, ignored)) {
      if (entry.path().extension() == extension) found.push_back(entry.path());
    }
    // A directory is listed in no fixed order; sorting settles which file wavs[0] is.
    std::sort(found.begin(), found.end());
    return found;
  };
  const auto await = [&](const char* what, const std::function<bool()>& condition, int seconds = 15) {
    return virtualx::Await(trace, what, condition, seconds);
  };
  const auto x = [&](const std::string& command) { return virtualx::FirstLineOf(server, command); };
  const auto heard = [&] {
    const std::vector<fs::path> wavs = files(".wav");
    if (wavs.empty()) return false;
    const std::string b = Slurp(wavs[0]);
    // Starts after the 44 bytes of header and looks for a 16-bit sample that is not zero. The
    // bound keeps both bytes of a sample inside the text, also while the file is still growing.
    for (size_t i = 44; i + 1 < b.size(); i += 2) {
      if (b[i] != 0 || b[i + 1] != 0) return true;
    }
    return false;
  };

  // Reset before the typist starts, or a value left by an earlier run in this process would let it
  // type before the program is ready.
  echoReady = false;
  // RunFrontend holds the main thread until the program ends, so the keys have to come from a
  // second one. It waits up to 20 seconds for the program and then goes on regardless, so that the
  // Escape is still sent.
  std::thread typist([&] {
    const auto start = std::chrono::steady_clock::now();
    while (!echoReady && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // --sync makes xdotool wait until a visible window with exactly this title exists.
    const std::string id = x("xdotool search --sync --onlyvisible --name '^KAVELIN$'");
    virtualx::FocusWindow(x, id);
    x("xdotool key ctrl+F5");
    await("screenshot", [&] { return files(".png").size() == 1; });
    x("xdotool key ctrl+F6");
    await("capture", [&] { return files(".wav").size() == 1; });
    // A tone of a second while the capture runs, sounded again until the file has it.
    for (int tries = 0; tries < 8 && !heard(); ++tries) {
      x("xdotool key t");
      await("tone", heard, 2);
    }
    // From 50 the volume goes to 40 and back to 50, then the sound is muted and unmuted, and
    // Ctrl+F6 ends the first capture.
    x("xdotool key ctrl+F7 ctrl+F8 ctrl+F9 ctrl+F9 ctrl+F6");
    // This capture is never stopped by a key: the Escape below ends the program while it runs.
    x("xdotool key ctrl+F6");
    await("second capture", [&] { return files(".wav").size() == 2; });
    x("xdotool key Escape");
  });
  testing::internal::CaptureStderr();
  std::vector<std::string> args = {"kavelin", "--printer", "/dev/null"};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay as it is while argv is in use.
  for (auto& a : args) argv.push_back(a.data());
  const int status = platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), EchoProgram, SOUNDS::Player());
  // Joined before trace and the echoed keys are read, so the typist no longer touches them.
  typist.join();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << errors;
  std::vector<std::string> read = echoedKeys;
  read.erase(std::remove(read.begin(), read.end(), "t"), read.end());
  // Only the Escape is left, so not one of the Ctrl keys got through to the program.
  EXPECT_EQ(read, std::vector<std::string>{"\x1b"}) << trace << errors;

  const std::vector<fs::path> pngs = files(".png"), wavs = files(".wav");
  ASSERT_EQ(pngs.size(), 1u) << trace << errors;
  EXPECT_NE(errors.find("kavelin: screenshot saved as " + pngs[0].string() + "\n"), std::string::npos) << errors;
  ASSERT_EQ(wavs.size(), 2u) << trace << errors;
  EXPECT_TRUE(heard()) << trace << errors;
  for (const auto& wav : wavs) {
    EXPECT_NE(errors.find("kavelin: capturing the sound to " + wav.string() + " (Ctrl+F6 stops)\n"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("kavelin: sound captured to " + wav.string() + " ("), std::string::npos) << errors;
    // The length depends on timing, and 0 samples would do as well; what counts is that header and
    // file size agree.
    EXPECT_GE(WavSamples(Slurp(wav), 48000), 0) << wav;
  }
  EXPECT_NE(errors.find("kavelin: volume 40\nkavelin: volume 50\nkavelin: sound muted"), std::string::npos) << errors;

  const fs::path headless = scratch.dir() / "headless.png";
  args = {"kavelin", "--headless", "--printer", "/dev/null", "--screenshot", headless.string()};
  // The new args have freed or overwritten the old strings, so the pointers are collected again.
  argv.clear();
  for (auto& a : args) argv.push_back(a.data());
  ASSERT_EQ(platform::RunFrontend(static_cast<int>(argv.size()), argv.data(), EchoProgram, SOUNDS::Player()), 0);
  // Compared byte for byte as one truth value, which keeps the two PNG files out of the failure
  // message.
  EXPECT_TRUE(Slurp(pngs[0]) == Slurp(headless)) << "the window's screenshot is not the headless one";
}

// The real program in a window whose X server is killed while a capture runs:
// the end is that of a closed window, with the capture and the recording
// closed whole, one line that says the display was lost, and exit 1.
TEST(FrontendKeysWindow, ALostDisplayClosesTheCaptureAndTheRecording) {
  virtualx::Server server;
  if (const std::string why = server.Start({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
  Scratch scratch;
  const fs::path config = scratch.dir() / "config", pictures = scratch.dir() / "pictures";
  const fs::path recording = scratch.dir() / "y.rec", errorsFile = scratch.dir() / "errors";
  fs::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
  EnvVar configVar("XDG_CONFIG_HOME", config.string());
  EnvVar driver("SDL_AUDIODRIVER", "disk");
  EnvVar diskFile("SDL_DISKAUDIOFILE", "/dev/null");

  std::vector<std::string> args = {KAVELIN_BINARY, "--record", recording.string(), "--printer",
                                   (scratch.dir() / "chart.txt").string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // Unlike RunFrontend, which is given a count, posix_spawn finds the end of the arguments by this
  // null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error goes to a file, which can still be read after the child has ended.
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // A process of its own, so that its exit status can be checked and the loss of the display does
  // not touch the test. It inherits the environment with the variables set above.
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  std::string trace;
  const auto x = [&](const std::string& command) { return virtualx::FirstLineOf(server, command); };
  const auto wavs = [&] {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(pictures, ignored)) {
      if (entry.path().extension() == ".wav") found.push_back(entry.path());
    }
    return found;
  };
  const std::string id = x("xdotool search --sync --onlyvisible --name '^KAVELIN$'");
  virtualx::FocusWindow(x, id);
  // Up to three presses of five seconds each, in case the window does not take the first; the loop
  // ends as soon as a capture file exists.
  for (int tries = 0; tries < 3 && wavs().empty(); ++tries) {
    x("xdotool key ctrl+F6");
    virtualx::Await(
        trace, "capture", [&] { return !wavs().empty(); }, 5);
  }
  server.Kill();
  int status = -1;
  // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended, which also
  // fills in status.
  const bool ended = virtualx::Await(
      trace, "end", [&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20);
  // A child that hangs is killed and reaped before the assertion below can leave the test, so none
  // stays behind.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  const std::string errors = Slurp(errorsFile);
  ASSERT_TRUE(ended) << trace << errors;
  // Tells an orderly exit from death by a signal; only then does the exit status mean anything.
  ASSERT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
  const std::string lost = "kavelin: the display was lost (the connection to the X server at " + server.display() +
                           " broke); the program ended as for a closed window\n";
  const size_t at = errors.find(lost);
  EXPECT_NE(at, std::string::npos) << errors;
  // The loss is reported once: nothing after that line mentions the display again.
  EXPECT_EQ(errors.find("display", at + lost.size()), std::string::npos) << errors;
  // Xlib's own message about a broken connection must not appear beside the program's line.
  EXPECT_EQ(errors.find("X connection"), std::string::npos) << errors;
  ASSERT_EQ(wavs().size(), 1u) << trace << errors;
  EXPECT_NE(errors.find("kavelin: sound captured to " + wavs()[0].string() + " ("), std::string::npos) << errors;
  EXPECT_GE(WavSamples(Slurp(wavs()[0]), 48000), 0);
  // The recording is whole: it replays to its end.
  const std::string replay = std::string(KAVELIN_BINARY) + " --headless --replay " + recording.string() + " 2>&1";
  // 0 means that the shell ran and the replay exited with 0. On a failure the first 200 characters
  // of the recording are shown.
  EXPECT_EQ(std::system(replay.c_str()), 0) << Slurp(recording).substr(0, 200);
}

}  // namespace
