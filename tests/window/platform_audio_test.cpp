// The window's sound device failing under the whole program: a device that stops
// taking samples. SDL's disk driver writes into a FIFO whose reader holds it
// open and reads nothing, so the device's thread soon sits in a write for good.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SOUNDS/sounds.h"
#include "platform/machine.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/window.h"
#include "test_files.h"
#include "virtual_x.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The time of EVENT in a frame log ("MS EVENT" lines), or -1.
double At(const std::string& log, const std::string& event) {
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double ms = 0;
    std::string name;
    if (fields >> ms >> name && name == event) return ms;
  }
  return -1;
}

struct SilentSpeaker : platform::SpeakerPort {
  void AdvanceTime(std::chrono::nanoseconds) override {}
  void RenderSamples(float* out, size_t count, int) override { std::fill(out, out + count, 0.0f); }
  void StartLog() override {}
  std::vector<platform::ToneEntry> TakeLog() override { return {}; }
};

// The device's watch shortened for a test, and put back at its end.
struct DeviceTimes {
  explicit DeviceTimes(const platform::SoundDeviceTimes& times) : old(platform::GetSoundDeviceTimes()) {
    platform::SetSoundDeviceTimes(times);
  }
  ~DeviceTimes() { platform::SetSoundDeviceTimes(old); }
  platform::SoundDeviceTimes old;
};

// Starts the device on SDL's disk driver, writing to file; standard error is
// captured from before the start, for the test to read.
void StartOnDiskDriver(platform::SoundDevice& device, const std::string& file) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  testing::internal::CaptureStderr();
  device.Start(false);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

// Too few file descriptors left to keep the sound libraries quiet: the device
// is not tried, and one line says why (with one left, /dev/null does not open).
TEST(SoundDeviceQuiet, TooFewDescriptorsLeftIsOneLineAndNoDevice) {
  const struct {
    int left;
    std::string line;
  } cases[] = {
      {0, "kavelin: sound is off: no file descriptor left to set standard error aside (Too many open files)\n"},
      {1, "kavelin: sound is off: cannot open /dev/null (Too many open files)\n"},
  };
  for (const auto& c : cases) {
    SilentSpeaker speaker;
    platform::SoundDevice device(speaker);
    testing::internal::CaptureStderr();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    for (int i = 0; i < c.left && !taken.empty(); ++i) {
      close(taken.back());
      taken.pop_back();
    }
    device.Start(false);
    const bool playing = device.Playing();
    for (int fd : taken) close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_FALSE(playing);
  }
}

// After a stretch of silence the device rests, closed: its calls stop. The
// next tone opens it again before any time passes on the speaker, so each tone
// sounds whole; a capture that runs keeps the device open (its file keeps the
// silence).
TEST(SoundDeviceRest, TheDeviceClosesInSilenceAndEveryToneSoundsWhole) {
  // The tone player, with the samples it renders kept and the time it is
  // given by the clock while it sounds (time that no device played).
  struct KeptSpeaker : platform::SpeakerPort {
    void AdvanceTime(std::chrono::nanoseconds elapsed) override {
      if (player.Sounding()) byClock += elapsed;
      player.AdvanceTime(elapsed);
    }
    void RenderSamples(float* out, size_t count, int rate) override {
      player.RenderSamples(out, count, rate);
      if (out) samples.insert(samples.end(), out, out + count);
    }
    std::chrono::nanoseconds Quiet() const override { return player.Quiet(); }
    uint64_t Changes() const override { return player.Changes(); }
    bool Sounding() const override { return player.Sounding(); }
    void StartLog() override { player.StartLog(); }
    std::vector<platform::ToneEntry> TakeLog() override { return player.TakeLog(); }
    platform::SpeakerPort& player = SOUNDS::Player();
    std::vector<float> samples;  // the device's thread, until it is closed
    std::chrono::nanoseconds byClock{};
  } speaker;
  platform::SoundDeviceTimes times;
  times.restAfter = std::chrono::milliseconds(150);
  DeviceTimes shortened(times);
  SOUNDS::Reset();
  speaker.StartLog();
  platform::SoundDevice device(speaker);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);  // should SDL's sound be left on the disk driver
  testing::internal::CaptureStderr();
  device.Start(false);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  struct Quit {
    ~Quit() {
      device.Close();
      platform::QuitSdl();
      SOUNDS::Reset();
    }
    platform::SoundDevice& device;
  } quit{device};
  const std::string errors = testing::internal::GetCapturedStderr();
  if (errors.find("sound is off") != std::string::npos) GTEST_SKIP() << "no dummy audio driver: " << errors;
  // A device given up by an earlier test in this process (those below) keeps
  // SDL's sound on its driver.
  if (std::strcmp(SDL_GetCurrentAudioDriver(), "dummy") != 0) GTEST_SKIP() << "SDL's sound is on another driver";
  const int rate = device.SampleRate();
  ASSERT_GT(rate, 0);

  // As the game thread does, once a millisecond, until `done` or limit; false on the limit.
  const auto tend = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
      if (!device.Playing()) speaker.AdvanceTime(std::chrono::milliseconds(1));
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  const auto rested = [&] { return device.Resting(); };
  ASSERT_TRUE(tend(rested, std::chrono::seconds(2))) << "no rest in silence";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the closing's own last calls
  const uint64_t calls = device.Calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(device.Calls(), calls) << "calls while resting";
  for (const int16_t frequency : {440, 880}) {
    SOUNDS::PlayTone(frequency, 3);
    EXPECT_TRUE(device.Playing()) << frequency;
    EXPECT_FALSE(device.Resting()) << frequency;
    ASSERT_TRUE(tend(rested, std::chrono::seconds(3))) << frequency;
  }
  // A capture opens the device and holds it open; its end lets it rest again.
  platform::SoundTap* tap = device.Tap();
  ASSERT_NE(tap, nullptr);
  tap->StartCapture(static_cast<size_t>(rate));
  EXPECT_TRUE(device.Playing());
  EXPECT_FALSE(device.Resting());
  SOUNDS::PlayTone(660, 3);
  EXPECT_FALSE(tend(rested, std::chrono::milliseconds(500))) << "rested while capturing";
  tap->StopCapture();
  EXPECT_TRUE(tend(rested, std::chrono::seconds(1)));
  EXPECT_EQ(speaker.byClock.count(), 0);

  // Three runs of sound, each as long as its tone.
  std::vector<long> runs;
  long first = -1, last = -1;
  const long n = static_cast<long>(speaker.samples.size());
  for (long i = 0; i <= n; ++i) {
    const bool loud = i < n && std::abs(speaker.samples[i]) > 1e-3f;
    if (loud) {
      if (first < 0) first = i;
      last = i;
    } else if (first >= 0 && i - last > 200) {  // a gap longer than any within a tone
      runs.push_back(last - first + 1);
      first = -1;
    }
  }
  const std::vector<platform::ToneEntry> log = speaker.TakeLog();
  ASSERT_EQ(log.size(), 3u);
  ASSERT_EQ(runs.size(), 3u);
  for (size_t i = 0; i < runs.size(); ++i) {
    const double expected = log[i].ticks * platform::kSecondsPerTick * rate;
    EXPECT_NEAR(static_cast<double>(runs[i]), expected, rate / 1000.0) << "tone " << i;
  }
}

class StalledSoundDevice : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = server_.Start({"Xvfb"}); !why.empty()) GTEST_SKIP() << why;
    dir_ = testing::TempDir() + "stalled_sound-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // The reader that never reads: it only lets the driver's open go through.
    reader_ = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_ >= 0) close(reader_);
    server_.Stop();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts the windowed program with the disk driver writing into the FIFO.
  void Launch() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + (dir_ / "fifo").string());
    env.push_back("KAVELIN_FRAME_LOG=" + (dir_ / "frames.log").string());
    std::vector<std::string> args = {KAVELIN_BINARY, "--printer", "/dev/null"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
  }

  // Waits up to limit for EVENT in the frame log; its time, or -1.
  double AwaitEvent(const std::string& event, std::chrono::seconds limit) {
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
      if (const double ms = At(Slurp(dir_ / "frames.log"), event); ms >= 0) return ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  // Waits up to limit for the program to end; whether it did.
  bool AwaitEnd(std::chrono::seconds limit) {
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Fills the FIFO, so that the device's first write already waits.
  void FillFifo() {
    const int writer = open((dir_ / "fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::vector<char> block(4096, 0);
    while (write(writer, block.data(), block.size()) > 0) {
    }
    close(writer);
  }

  // For a device given up in this process: reads what the FIFO holds, so that
  // the device's thread leaves its write (and the lock of its stdio stream,
  // which a flush of every stream waits for); its descriptor, made
  // non-blocking, never holds it again. The reader stays open for the rest of
  // the process: closed, it would send that thread's next write a SIGPIPE.
  void LetTheStuckWriteGo() {
    std::vector<char> buffer(65536);
    for (int i = 0; i < 5; ++i) {
      while (read(reader_, buffer.data(), buffer.size()) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reader_ = -1;
  }

  fs::path dir_;
  pid_t pid_ = 0;

 private:
  virtualx::Server server_;
  int reader_ = -1;
};

// Tunes keep their pace in the window when the device stops taking samples
// part way: the speaker goes on by the clock from the end of the last samples
// taken. One line says the sound has gone, and the end does not wait for the
// device's thread, still stuck in its write.
TEST_F(StalledSoundDevice, TheTunesKeepTheirPaceAndTheEndDoesNotWait) {
  platform::SoundDeviceTimes times;
  times.giveUpAfter = std::chrono::milliseconds(500);
  DeviceTimes shortened(times);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir_ / "fifo").c_str(), 1);
  double took = -1;
  std::vector<platform::ToneEntry> entries;
  Clock::time_point ended{};
  auto program = [&] {
    SOUNDS::Reset();
    SOUNDS::Player().StartLog();
    platform::NextKey();  // the first wait: the picture, then the sound device
    const auto began = Clock::now();
    for (int i = 0; i < 12; ++i) SOUNDS::PlayTone(static_cast<int16_t>(300 + 40 * i), 4);
    while (SOUNDS::Player().Sounding()) platform::LetTimePass();
    took = std::chrono::duration<double>(Clock::now() - began).count();
    entries = SOUNDS::Player().TakeLog();
    ended = Clock::now();
  };
  testing::internal::CaptureStderr();
  const int status = platform::RunWindowed(platform::WindowOptions{}, program, SOUNDS::Player(), nullptr);
  const auto returned = Clock::now();
  LetTheStuckWriteGo();
  const std::string errors = testing::internal::GetCapturedStderr();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  if (errors.find("sound is off") != std::string::npos) GTEST_SKIP() << "no disk audio driver: " << errors;
  ASSERT_EQ(status, 0) << errors;
  double nominal = 0;
  for (const auto& e : entries) nominal += e.ticks * platform::kSecondsPerTick;
  EXPECT_GT(nominal, 2.5);
  EXPECT_NEAR(took, nominal, 0.15);
  const std::string line = "kavelin: the sound device stopped; going on without sound\n";
  const size_t said = errors.find(line);
  EXPECT_NE(said, std::string::npos) << errors;
  EXPECT_EQ(errors.find(line, said + 1), std::string::npos) << errors;
  EXPECT_LT(returned - ended, std::chrono::seconds(1));
}

// An end that comes before the device has been given up: the device's thread
// is already in its write, and the end does not wait for it.
TEST_F(StalledSoundDevice, AnEndBeforeTheDeviceIsGivenUpDoesNotWait) {
  FillFifo();
  Launch();
  ASSERT_GE(AwaitEvent("first-present", std::chrono::seconds(60)), 0) << Slurp(dir_ / "errors.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto asked = Clock::now();
  kill(pid_, SIGTERM);
  const bool ended = AwaitEnd(std::chrono::seconds(20));
  const std::string errors = Slurp(dir_ / "errors.txt");
  if (errors.find("sound is off") != std::string::npos) GTEST_SKIP() << "no disk audio driver: " << errors;
  EXPECT_TRUE(ended) << "still running 20 s after SIGTERM";
  if (ended) {
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));
  }
}

// The device layer itself, in this process: the device stops and comes back
// (the reader pauses); the speaker is given the time since the last samples,
// then goes by the clock, and follows the device again once it is back.
TEST_F(StalledSoundDevice, ASpeakerWhoseDeviceStallsIsGivenTheTimeSinceItsLastSamples) {
  struct Speaker : platform::SpeakerPort {
    void AdvanceTime(std::chrono::nanoseconds elapsed) override { advances.push_back(elapsed); }
    void RenderSamples(float* out, size_t count, int) override {
      std::fill(out, out + count, 0.0f);
      ++renders;
    }
    void StartLog() override {}
    std::vector<platform::ToneEntry> TakeLog() override { return {}; }
    std::vector<std::chrono::nanoseconds> advances;
    std::atomic<long> renders{0};
  } speaker;
  // A reader that reads while draining is set.
  struct Drain {
    explicit Drain(const fs::path& fifo) : fd(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
      thread = std::thread([this] {
        std::vector<char> buffer(65536);
        while (!done) {
          while (draining && read(fd, buffer.data(), buffer.size()) > 0) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    ~Drain() {
      done = true;
      thread.join();
      close(fd);
    }
    int fd;
    std::atomic<bool> draining{true}, done{false};
    std::thread thread;
  } drain(dir_ / "fifo");
  ASSERT_GE(drain.fd, 0);
  platform::SoundDevice device(speaker);
  StartOnDiskDriver(device, (dir_ / "fifo").string());
  // Whatever the outcome, the device's thread is let go before SDL's sound is shut down.
  struct Quit {
    ~Quit() {
      drain.draining = true;
      device.Close();
      platform::QuitSdl();
    }
    Drain& drain;
    platform::SoundDevice& device;
  } quit{drain, device};
  const std::string errors = testing::internal::GetCapturedStderr();
  if (errors.find("sound is off") != std::string::npos) GTEST_SKIP() << "no disk audio driver: " << errors;
  ASSERT_EQ(errors, "");

  // As the window does on every poll and clock read, once a millisecond, for
  // at most limit or until the device plays (or not) as wanted.
  auto tend = [&](bool playing, std::chrono::seconds limit) {
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
      if (device.Playing() == playing) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  for (const auto until = Clock::now() + std::chrono::seconds(30); speaker.renders < 20 && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(speaker.renders, 20);
  EXPECT_TRUE(tend(true, std::chrono::seconds(1)));
  drain.draining = false;
  ASSERT_TRUE(tend(false, std::chrono::seconds(10)));
  // The quiet time before the stall was seen: 150 ms at least, less the
  // samples of a call.
  ASSERT_EQ(speaker.advances.size(), 1u);
  EXPECT_GT(speaker.advances[0], std::chrono::milliseconds(100));
  EXPECT_LT(speaker.advances[0], std::chrono::seconds(2));
  drain.draining = true;
  EXPECT_TRUE(tend(true, std::chrono::seconds(2)));
  EXPECT_EQ(speaker.advances.size(), 1u);
  EXPECT_GE(device.Underruns(), 1u) << "the call after the stall came late";
  const auto closing = Clock::now();
  device.Close();
  EXPECT_LT(Clock::now() - closing, std::chrono::seconds(1));
}

// The watch counts only the quiet it saw: a device held up while nobody looked
// (the game thread busy, the process stopped) is not given up at the next look,
// while the same hold looked at throughout gives it up once, with one line.
TEST(SoundDeviceWatch, OnlyAWatchedQuietGivesTheDeviceUp) {
  struct HeldSpeaker : SilentSpeaker {
    void RenderSamples(float* out, size_t count, int rate) override {
      while (held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      SilentSpeaker::RenderSamples(out, count, rate);
    }
    std::atomic<bool> held{false};
  } speaker;
  platform::SoundDeviceTimes times;
  times.stallAfter = std::chrono::milliseconds(50);
  times.giveUpAfter = std::chrono::milliseconds(300);
  times.longestLook = std::chrono::milliseconds(100);
  DeviceTimes shortened(times);
  platform::SoundDevice device(speaker);
  StartOnDiskDriver(device, "/dev/null");
  struct Quit {
    ~Quit() {
      // The call held up finishes, and one more comes, before the speaker goes.
      speaker.held = false;
      const uint64_t calls = device.Calls();
      for (const auto until = Clock::now() + std::chrono::seconds(1);
           device.Calls() < calls + 2 && Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      device.Close();
      platform::QuitSdl();
    }
    HeldSpeaker& speaker;
    platform::SoundDevice& device;
  } quit{speaker, device};
  const auto tend = [&](bool playing, std::chrono::milliseconds limit) {
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
      if (device.Playing() == playing) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  ASSERT_TRUE(tend(true, std::chrono::milliseconds(2000)));
  for (int round = 0; round < 2; ++round) {
    speaker.held = true;
    std::this_thread::sleep_for(times.giveUpAfter + std::chrono::milliseconds(100));
    EXPECT_TRUE(device.Playing()) << "given up after a hold nobody watched, round " << round;
    speaker.held = false;
    EXPECT_TRUE(tend(true, std::chrono::milliseconds(1000)));
  }
  speaker.held = true;
  const auto held = Clock::now();
  for (const auto until = held + std::chrono::seconds(2); device.WakeDescriptor() >= 0 && Clock::now() < until;) {
    device.Playing();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto gaveUp = Clock::now() - held;
  speaker.held = false;
  const std::string errors = testing::internal::GetCapturedStderr();
  if (errors.find("sound is off") != std::string::npos) GTEST_SKIP() << "no disk audio driver: " << errors;
  EXPECT_EQ(errors, "kavelin: the sound device stopped; going on without sound\n");
  EXPECT_GE(gaveUp, times.giveUpAfter);
  EXPECT_LT(gaveUp, std::chrono::seconds(1));
  EXPECT_FALSE(device.Playing());
}

// The game thread's wait on the device: the descriptor wakes at a call that
// changed what the speaker's waits look at, not at one that changed nothing,
// and is quiet again once taken; a speaker that counts no changes wakes it at
// every call; without a device there is none. The device's thread leaves the
// ending signals to the game thread, whose rest they end.
TEST(SoundDeviceWake, TheWaitEndsAtTheDevicesCallThatEndsAnEntry) {
  // Its count of changes moves at each call while `changing`.
  struct CountingSpeaker : SilentSpeaker {
    void RenderSamples(float* out, size_t count, int rate) override {
      SilentSpeaker::RenderSamples(out, count, rate);
      if (changing) ++changes;
    }
    uint64_t Changes() const override { return counted ? changes.load() : kUncounted; }
    std::atomic<bool> counted{true}, changing{false};
    std::atomic<uint64_t> changes{0};
  } speaker;
  {
    platform::SoundDevice off(speaker);
    testing::internal::CaptureStderr();
    off.Start(true);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(off.WakeDescriptor(), -1);
    EXPECT_FALSE(off.TakeWake());
  }
  platform::SoundDevice device(speaker);
  StartOnDiskDriver(device, "/dev/null");
  struct Quit {
    ~Quit() {
      device.Close();
      platform::QuitSdl();
    }
    platform::SoundDevice& device;
  } quit{device};
  const std::string errors = testing::internal::GetCapturedStderr();
  if (errors.find("sound is off") != std::string::npos) GTEST_SKIP() << "no disk audio driver: " << errors;

  auto readable = [](int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  };
  const int fd = device.WakeDescriptor();
  ASSERT_GE(fd, 0);
  // Calls that change nothing: quiet, over several of them.
  const auto calls = [&](uint64_t n) {
    const uint64_t since = device.Calls();
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (device.Calls() < since + n && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return device.Calls() >= since + n;
  };
  ASSERT_TRUE(calls(2));
  device.TakeWake();
  ASSERT_TRUE(calls(4));
  EXPECT_FALSE(readable(fd, 0)) << "woken by calls that changed nothing";
  EXPECT_FALSE(device.TakeWake());
  for (int round = 0; round < 3; ++round) {
    const uint64_t since = device.Calls();
    speaker.changing = true;
    EXPECT_TRUE(readable(fd, 5000)) << "no wake within 5 s";
    speaker.changing = false;
    EXPECT_GT(device.Calls(), since);
    ASSERT_TRUE(calls(2));
    EXPECT_TRUE(device.TakeWake());
    EXPECT_FALSE(readable(fd, 0)) << "still readable once taken";
  }
  // A speaker without a count: any call.
  speaker.counted = false;
  EXPECT_TRUE(readable(fd, 5000)) << "no wake within 5 s from a speaker without a count";
  speaker.counted = true;
  // The device's thread blocks SIGTERM (and the other ending signals).
  bool found = false;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    if (Slurp(task.path() / "comm").rfind("SDLAudio", 0) != 0) continue;
    found = true;
    std::istringstream status(Slurp(task.path() / "status"));
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
      for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) EXPECT_TRUE(blocked >> (number - 1) & 1) << number;
    }
  }
  EXPECT_TRUE(found) << "no SDL audio thread in /proc/self/task";
}

}  // namespace
