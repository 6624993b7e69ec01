/*
 * Finds the player's pictures folder, creates files there named by time, and records rendered
 * sound into a WAV file. SoundTap sits between two threads: Process copies samples into pending_
 * on the device's thread, and Take swaps that vector out on the game thread, both under lock_.
 * WavWriter appends what was taken and rewrites its header after each append, with frames_ as the
 * one count behind the header, the size limit and the final cut. StartCapture comes before the
 * takes, and a successful Start before Append.
 */
#include "platform/sdl/capture.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

extern char** environ;

namespace platform {

namespace {

constexpr auto kToolTimeout = std::chrono::seconds(2);
constexpr int kMaxSameName = 1000;
constexpr size_t kWavHeader = 44;
constexpr uint64_t kWavLimit = 0xFFFFFFFFull - kWavHeader;  // the data a WAV's 32-bit sizes can count

std::string Home() {
  // An empty HOME counts as unset, so the user database is asked next.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// What `xdg-user-dir PICTURES` prints, without its line end; "" when the tool is
// missing, fails, or does not answer in time.
std::string AskXdgUserDir() {
  // The tool's output comes through a pipe. O_CLOEXEC keeps both ends out of the child, except for
  // the copy that adddup2 makes as its standard output.
  int fds[2];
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
  // The parent's own write end has to go: while it is open, read would never report the end of the
  // output.
  close(fds[1]);
  std::string out;
  bool complete = false;
  if (spawned == 0) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole answer, not for each read, so a tool that trickles its output
    // cannot stretch the wait.
    const auto until = Clock::now() + kToolTimeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[512];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Only the end of the output (n of 0) makes the answer whole; a timeout or a read error
        // leaves complete false and the text is thrown away.
        complete = n == 0;
        break;
      }
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (spawned != 0) return {};
  int status = 0;
  // A child that has not finished its answer is killed first, or waitpid could block for as long
  // as it runs. It is waited for either way, so no zombie stays behind.
  if (!complete) kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string UserDirsFile(const std::string& home) {
  // A relative XDG_CONFIG_HOME is ignored, as if it were not set.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return std::string(config) + "/user-dirs.dirs";
  }
  return home + "/.config/user-dirs.dirs";
}

// A lone "/" is kept, so the root never turns into an empty path.
std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Lowest byte first, as WAV wants it: 0x1234 in 2 bytes gives 34 12.
void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::string PicturesInUserDirs(const std::string& text, const std::string& home) {
  std::istringstream in(text);
  std::string line, found;
  while (std::getline(in, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') continue;
    static constexpr std::string_view kName = "XDG_PICTURES_DIR=\"";
    if (line.compare(at, kName.size(), kName) != 0) continue;
    at += kName.size();
    const size_t end = line.find('"', at);
    if (end == std::string::npos) continue;
    std::string value = line.substr(at, end - at);
    // $HOME must be the whole value or end at a slash: with the home /home/u, "$HOME/Pics" becomes
    // /home/u/Pics, while "$HOMEX/Pics" is skipped as not absolute.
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
  // No answer or a relative one leads to the file. A file that cannot be opened yields empty text,
  // and so an empty folder.
  if (folder.empty() || folder[0] != '/') {
    folder.clear();
    if (!home.empty()) {
      std::ifstream in(UserDirsFile(home), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      folder = PicturesInUserDirs(text.str(), home);
    }
  }
  folder = TrimSlashes(folder);
  // Both sides are trimmed, so "/home/u/" still counts as the home /home/u and falls through to
  // Pictures below it.
  if (!folder.empty() && folder != TrimSlashes(home)) return folder;
  if (home.empty()) {
    error = "no home folder is known (HOME is not set) for the pictures folder";
    return {};
  }
  return TrimSlashes(home) + "/Pictures";
}

int CreateTimedFile(const std::string& folder, const char* extension, std::time_t when, std::string& path,
                    std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    error = "cannot make the folder " + folder + ": " + made.message();
    return -1;
  }
  tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = folder + "/kavelin-" + stamp;
  for (int n = 1; n <= kMaxSameName; ++n) {
    path = base + (n > 1 ? "-" + std::to_string(n) : std::string()) + extension;
    // O_EXCL makes the test for the name and its creation one step, so two programs in the same
    // second get different files. Only EEXIST moves on to the next suffix; another error would
    // just repeat.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return -1;
    }
  }
  error = "every name for " + base + extension + " is taken";
  return -1;
}

// 0 gives 0, 25 gives 0.5, 50 gives 1 and 100 gives 2; volumes outside the range are clamped.
float VolumeGain(int volume) { return static_cast<float>(std::clamp(volume, 0, 100)) / 50.0f; }

void SoundTap::Process(float* samples, size_t count) {
  if (capturing_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(lock_);
    // Staying within the capacity keeps insert from allocating on the device's thread. With room
    // for 10, 8 held and 5 arriving, 2 are kept and 3 counted as dropped. A full buffer stays full
    // until the next Take, so the dropped samples all lie after the kept ones.
    const size_t room = pending_.capacity() - pending_.size();
    const size_t kept = std::min(count, room);
    pending_.insert(pending_.end(), samples, samples + kept);
    dropped_ += count - kept;
  }
  // At the gain of 1 the samples are left exactly as rendered.
  const float gain = gain_.load(std::memory_order_relaxed);
  // Scaling comes after the copy, so a capture has the rendered level even when muted.
  if (gain != 1.0f) {
    for (size_t i = 0; i < count; ++i) samples[i] *= gain;
  }
}

void SoundTap::StartCapture(size_t room) {
  room_ = room;
  std::vector<float> fresh;
  // Memory is reserved before the lock is taken and the old vector freed after it is released, so
  // the device's thread waits for the swap alone. The flag goes up last, once the room is there.
  fresh.reserve(room);
  {
    std::lock_guard<std::mutex> hold(lock_);
    pending_.swap(fresh);
    dropped_ = 0;
  }
  capturing_.store(true, std::memory_order_release);
}

void SoundTap::StopCapture() { capturing_.store(false, std::memory_order_release); }

void SoundTap::Take(std::vector<float>& samples, uint64_t& dropped) {
  // The emptied vector given in keeps its room, so the device's thread never allocates.
  samples.clear();
  // This vector becomes the next pending_, so it needs the full room; a caller's first, empty one
  // gets it here, outside the lock.
  if (samples.capacity() < room_) samples.reserve(room_);
  std::lock_guard<std::mutex> hold(lock_);
  pending_.swap(samples);
  dropped = dropped_;
  dropped_ = 0;
}

bool WavWriter::Start(int fd, int sampleRate, std::string& error) {
  // Ends a file still open from before. From here the writer owns fd and closes it on failure too.
  Close();
  fd_ = fd;
  rate_ = sampleRate;
  frames_ = 0;
  // Seal writes at offset 0 without moving the file position, so lseek has to place the first
  // sample behind the 44 header bytes.
  if (!Seal(error) || lseek(fd_, kWavHeader, SEEK_SET) < 0) {
    if (error.empty()) error = std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

bool WavWriter::Append(const float* samples, size_t count, uint64_t silence, std::string& error) {
  if (fd_ < 0) return false;
  const uint64_t total = count + silence;
  // Two bytes a sample, checked before anything is written, so the sizes in the header cannot
  // overflow 32 bits. A refused append leaves the file as it was.
  if ((frames_ + total) * 2 > kWavLimit) {
    error = "a WAV file holds at most 4 GB";
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(total * 2);
  for (size_t i = 0; i < count; ++i) {
    const float s = std::clamp(samples[i], -1.0f, 1.0f);
    // 1 becomes 32767, -1 becomes -32767 and 0.5 becomes 16384.
    PutLittle(bytes, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767.0f))), 2);
  }
  bytes.resize(bytes.size() + silence * 2, 0);
  const bool written = WriteAll(bytes, error);
  std::string sealing;
  // The header is renewed even after a short write, to count the samples that did get in. The
  // write's own error is the one reported.
  if (!Seal(sealing) && written) {
    error = sealing;
    return false;
  }
  return written;
}

bool WavWriter::WriteAll(const std::vector<uint8_t>& bytes, std::string& error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error is reported as a full disk, which also keeps
      // the loop from spinning.
      error = std::strerror(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Whole samples only count; half of one is written over by the next append.
  frames_ += done / 2;
  // After 7 bytes, 3 samples count and the position steps back from the odd byte, so the next
  // append starts on a sample boundary.
  if (done % 2 != 0) lseek(fd_, -1, SEEK_CUR);
  return done == bytes.size();
}

// The header as the file now stands: RIFF and data sizes filled in.
bool WavWriter::Seal(std::string& error) {
  const uint32_t data = static_cast<uint32_t>(frames_ * 2);
  std::vector<uint8_t> h;
  h.reserve(kWavHeader);
  for (const char c : {'R', 'I', 'F', 'F'}) h.push_back(static_cast<uint8_t>(c));
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data. 1000 samples give
  // 2000 and 2036.
  PutLittle(h, 36 + data, 4);
  for (const char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) h.push_back(static_cast<uint8_t>(c));
  PutLittle(h, 16, 4);                                // the format's size
  PutLittle(h, 1, 2);                                 // PCM
  PutLittle(h, 1, 2);                                 // mono
  PutLittle(h, static_cast<uint32_t>(rate_), 4);      // samples a second
  PutLittle(h, static_cast<uint32_t>(rate_) * 2, 4);  // bytes a second
  PutLittle(h, 2, 2);                                 // bytes a frame
  PutLittle(h, 16, 2);                                // bits a sample
  for (const char c : {'d', 'a', 't', 'a'}) h.push_back(static_cast<uint8_t>(c));
  PutLittle(h, data, 4);
  // pwrite keeps the file position at the end of the data, where the next append goes on.
  if (pwrite(fd_, h.data(), h.size(), 0) != static_cast<ssize_t>(h.size())) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void WavWriter::Close() {
  // Makes a second Close harmless, as when the destructor follows an explicit one.
  if (fd_ < 0) return;
  // The file ends where its data does: nothing of a write cut short is left after
  // it (the header counts the whole samples only, should this fail as well).
  const int cut = ftruncate(fd_, static_cast<off_t>(kWavHeader + frames_ * 2));
  static_cast<void>(cut);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
