// The sound device: opening it quietly, feeding it from the tone player, and
// letting it go when it stops.
#include "platform/sdl/audio.h"

#include "platform/sdl/quiet.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "platform/report.h"

namespace platform {

struct SoundDevice::Link {
  SpeakerPort* speaker = nullptr;
  int sampleRate = 0;
  std::atomic<bool> detached{false};  // a late call renders silence and nothing else
  std::atomic<uint64_t> calls{0};
  std::atomic<int64_t> lastCall{0};  // steady clock, nanoseconds
  SoundTap tap;                      // the volume and the capture, as long as the device may call
  // A call later than this after the one before found the device run dry: it
  // holds about two calls' samples.
  int64_t lateAfter = 0;  // nanoseconds
  std::atomic<uint64_t> underruns{0};
  // The call that rendered sound after a call of silence, for the frame log.
  bool sounding = false;  // the device's thread only
  std::atomic<int64_t> soundStart{0};
  // Signalled by a call that changed what a wait on the speaker looks at.
  int wake = -1;
  uint64_t lastChanges = 0;  // the device's thread only
};

namespace {

constexpr int kSampleRate = 48000;
// 10.7 ms a call: a tone starts within that of being queued. Half of it
// doubles the device thread's wake-ups and was late under load.
constexpr int kBufferSamples = 512;
std::atomic<bool> deviceLeftOpen{false};
SoundDeviceTimes deviceTimes;

// The descriptors open in the process, in order.
std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != dirfd(dir)) fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  return fds;
}

// The pipes among the descriptors that are in after and not in before.
std::vector<int> NewPipes(const std::vector<int>& before, const std::vector<int>& after) {
  std::vector<int> added, pipes;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  for (const int fd : added) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) pipes.push_back(fd);
  }
  return pipes;
}

// Whether a call's samples are sound rather than silence (or the fading end of one).
bool Audible(const float* samples, size_t count) {
  return std::any_of(samples, samples + count, [](float x) { return std::fabs(x) > 1e-3f; });
}

void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
  auto* link = static_cast<SoundDevice::Link*>(userdata);
  const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  const int64_t last = link->lastCall.load(std::memory_order_relaxed);
  if (link->calls.load(std::memory_order_relaxed) > 0 && now - last > link->lateAfter) {
    link->underruns.fetch_add(1, std::memory_order_relaxed);
  }
  if (link->detached.load(std::memory_order_acquire)) {
    // Given up: the speaker and the game thread's wait may be gone.
    std::fill(stream, stream + length, Uint8{0});
    link->lastCall.store(now, std::memory_order_relaxed);
    link->calls.fetch_add(1);
    return;
  }
  float* const samples = reinterpret_cast<float*>(stream);
  const size_t count = static_cast<size_t>(length) / sizeof(float);
  link->speaker->RenderSamples(samples, count, link->sampleRate);
  const bool sounding = Audible(samples, count);
  if (sounding && !link->sounding) link->soundStart.store(now, std::memory_order_relaxed);
  link->sounding = sounding;
  link->tap.Process(samples, count);
  link->lastCall.store(now, std::memory_order_relaxed);
  link->calls.fetch_add(1);
  const uint64_t changes = link->speaker->Changes();
  if (changes == SpeakerPort::kUncounted || changes != link->lastChanges) {
    link->lastChanges = changes;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(link->wake, &one, sizeof one);
  }
}

}  // namespace

void SetSoundDeviceTimes(const SoundDeviceTimes& times) { deviceTimes = times; }
SoundDeviceTimes GetSoundDeviceTimes() { return deviceTimes; }

void SoundDevice::Start(bool off, float gain, FrameLog* log) {
  if (off) {
    Warn("sound is off (--no-sound)");
    return;
  }
  times_ = deviceTimes;
  log_ = log;
  // The sound system's own libraries print their complaints about a missing
  // device straight to standard error; the one line below says it instead.
  // Without the quiet, they are not let loose: the line says why.
  QuietStandardError quiet;
  if (!quiet.Failure().empty()) {
    Warn("sound is off: " + quiet.Failure());
    return;
  }
  const auto began = Clock::now();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    quiet.Restore();
    Warn(std::string("sound is off: no audio device (") + SDL_GetError() + ")");
    return;
  }
  quiet.Restore();
  if (log_) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
    log_->Write(Clock::now(), ("sound-ready " + std::to_string(took)).c_str());
  }
  // The disk driver starts its file again at each opening: it never rests.
  const char* driver = SDL_GetCurrentAudioDriver();
  mayRest_ = !driver || std::strcmp(driver, "disk") != 0;
  link_ = new Link;
  link_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  link_->speaker = &speaker_;
  link_->tap.SetGain(gain);
  std::string why;
  if (!Open(true, why)) {
    Warn("sound is off: no audio device (" + why + ")");
    if (link_->wake >= 0) close(link_->wake);
    delete link_;
    link_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool SoundDevice::Open(bool first, std::string& why) {
  const auto began = Clock::now();
  QuietStandardError quiet;
  if (!quiet.Failure().empty()) {
    why = quiet.Failure();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = first ? kSampleRate : link_->sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &Callback;
  want.userdata = link_;
  SDL_AudioSpec have{};
  const std::vector<int> before = OpenDescriptors();
  // The device's thread, an SDL thread, blocks the ending signals: they go to
  // the game thread and end its rest at once. Opened again, the device keeps
  // the rate it had (SDL converts), so a capture keeps its own.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, first ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
  pipes_.clear();
  if (device_ != 0 && !before.empty()) pipes_ = NewPipes(before, OpenDescriptors());
  quiet.Restore();
  if (device_ == 0) {
    why = SDL_GetError();
    return false;
  }
  link_->sampleRate = have.freq;
  link_->lateAfter = 2 * static_cast<int64_t>(have.samples) * 1'000'000'000 / std::max(1, have.freq);
  link_->sounding = false;
  speaker_.RenderSamples(nullptr, 0, have.freq);  // readies the renderer before the first callback
  buffer_ = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(have.samples) / std::max(1, have.freq)));
  quietSince_ = lastLook_ = lastSounding_ = Clock::now();
  stalled_ = false;
  seenCalls_ = link_->calls.load(std::memory_order_acquire);
  link_->lastCall.store(quietSince_.time_since_epoch().count(), std::memory_order_relaxed);
  SDL_PauseAudioDevice(device_, 0);
  if (log_) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
    log_->Write(Clock::now(), ("sound-open " + std::to_string(took)).c_str());
  }
  return true;
}

// Silence for a stretch: the device is closed, and the speaker goes by the
// clock, where nothing is queued, until the next tone. Closing waits for the
// device's thread to end, which SDL lets drain two calls' samples first (20 ms
// and more): a thread of its own does it, with every signal blocked so that
// they still go to the game thread, and a device that has not called lately
// is left to the watch.
void SoundDevice::Rest(Clock::time_point now) {
  const Clock::time_point last{Clock::duration(link_->lastCall.load(std::memory_order_relaxed))};
  if (now - last > 2 * buffer_) return;
  auto closed = std::make_shared<std::atomic<bool>>(false);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread([device = device_, closed] {
      SDL_CloseAudioDevice(device);
      closed->store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    SDL_CloseAudioDevice(device_);  // no thread to be had: here, then
    closed->store(true, std::memory_order_release);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  closed_ = std::move(closed);
  device_ = 0;
  pipes_.clear();
  resting_ = true;
  if (log_) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - now).count();
    log_->Write(Clock::now(), ("sound-rest " + std::to_string(took)).c_str());
  }
}

bool SoundDevice::Closed() {
  if (!closed_) return true;
  for (const auto until = Clock::now() + times_.closeGrace; !closed_->load(std::memory_order_acquire);) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  closed_.reset();
  return true;
}

bool SoundDevice::Reopen() {
  std::string why;
  resting_ = false;
  if (!Closed()) {
    // The device's thread never ended: it keeps the link, and SDL's sound stays up.
    givenUp_ = true;
    deviceLeftOpen.store(true);
    Warn("the sound device did not close; going on without sound");
    return false;
  }
  if (Open(false, why)) return true;
  givenUp_ = true;  // nothing left open: the end has nothing to wait for
  Warn("sound is off: the sound device did not open again (" + why + ")");
  return false;
}

int SoundDevice::WakeDescriptor() const { return device_ != 0 && !givenUp_ && link_->wake >= 0 ? link_->wake : -1; }

bool SoundDevice::TakeWake() {
  if (device_ == 0 || link_->wake < 0) return false;
  uint64_t count = 0;
  return read(link_->wake, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

uint64_t SoundDevice::Calls() const { return link_ ? link_->calls.load() : 0; }

uint64_t SoundDevice::Underruns() const { return link_ ? link_->underruns.load(std::memory_order_relaxed) : 0; }

bool SoundDevice::TakeSoundStart(Clock::time_point& at) {
  if (!link_) return false;
  const int64_t start = link_->soundStart.load(std::memory_order_relaxed);
  if (start == seenSoundStart_) return false;
  seenSoundStart_ = start;
  at = Clock::time_point(Clock::duration(start));
  return true;
}

SoundTap* SoundDevice::Tap() { return link_ ? &link_->tap : nullptr; }

int SoundDevice::SampleRate() const { return link_ ? link_->sampleRate : 0; }

bool SoundDevice::Playing() {
  if (!link_ || givenUp_) return false;
  // A capture started during the rest keeps the silence too: the device opens for it.
  if (resting_ && ((!speaker_.Sounding() && !link_->tap.Capturing()) || !Reopen())) return false;
  const auto now = Clock::now();
  const uint64_t calls = link_->calls.load(std::memory_order_acquire);
  if (calls != seenCalls_) {
    seenCalls_ = calls;
    quietSince_ = now;
    stalled_ = false;
  } else if (now - lastLook_ > times_.longestLook) {
    quietSince_ = now;  // not watched: the quiet is measured again
  }
  lastLook_ = now;
  if (now - quietSince_ > times_.giveUpAfter) {
    GiveUp();
    Warn("the sound device stopped; going on without sound");
    return false;
  }
  if (!stalled_ && now - quietSince_ > times_.stallAfter) {
    // The speaker has played up to the end of the last samples taken, about a
    // call's worth after that call.
    stalled_ = true;
    const Clock::time_point last{Clock::duration(link_->lastCall.load(std::memory_order_relaxed))};
    speaker_.AdvanceTime(std::max(Clock::duration::zero(), now - last - buffer_));
  }
  if (stalled_) return false;
  if (speaker_.Sounding() || link_->tap.Capturing()) {
    lastSounding_ = now;
  } else if (mayRest_ && now - lastSounding_ > times_.restAfter) {
    Rest(now);
    return !resting_;
  }
  return true;
}

// The device's thread is stuck somewhere in the device, where SDL cannot stop
// it and closing would wait for it. It is left open, and its next call, should
// it ever come, renders silence: the link stays allocated for it (SDL still
// holds it), and SDL's sound is never shut down in this process. A device that
// writes into a pipe (the disk driver into a FIFO) writes through a stdio
// stream, which the end of the process flushes: made non-blocking, the pipe
// cannot hold that flush for a reader that never reads.
void SoundDevice::GiveUp() {
  givenUp_ = true;
  for (const int fd : pipes_) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  link_->detached.store(true, std::memory_order_release);
  deviceLeftOpen.store(true);
}

bool SoundDevice::ThreadComesRound() const {
  const uint64_t before = link_->calls.load(std::memory_order_acquire);
  const auto until = Clock::now() + times_.closeGrace;
  while (link_->calls.load(std::memory_order_acquire) == before) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void SoundDevice::Close() {
  if (!link_) return;
  if (device_ == 0 && !givenUp_ && !Closed()) {
    deviceLeftOpen.store(true);  // a rest's close that never ended keeps the link
    link_ = nullptr;
    return;
  }
  if (device_ != 0 && !givenUp_ && !ThreadComesRound()) GiveUp();
  if (device_ == 0 || !givenUp_) {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (link_->wake >= 0) close(link_->wake);
    delete link_;
  }
  device_ = 0;
  link_ = nullptr;
}

void QuitSdl() {
  if (deviceLeftOpen.load()) {
    SDL_QuitSubSystem(SDL_INIT_EVERYTHING & ~SDL_INIT_AUDIO);
  } else {
    SDL_Quit();
  }
}

}  // namespace platform
