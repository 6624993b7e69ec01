// What the window keeps for the player: the pictures folder and the files named
// by the time they were made, the sound device's tap (the volume, and a copy of
// the samples for a capture), and the WAV file a capture writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The folder of the player's pictures: what `xdg-user-dir PICTURES` says, or
// without that tool XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, or else
// ~/Pictures (also where the folder is set to the home itself, which means none).
// "" with the reason in error when no home folder is known.
std::string PicturesFolder(std::string& error);

// XDG_PICTURES_DIR in the text of a user-dirs.dirs file ("$HOME/..." or an
// absolute path in double quotes), or "" when it sets none.
std::string PicturesInUserDirs(const std::string& text, const std::string& home);

// Makes the folder (and those above it) when missing, then creates a new empty
// file in it named kavelin-YYYYMMDD-HHMMSS.EXT by the local time `when`, with -2,
// -3... when that name is taken: an existing file is never replaced. Returns the
// open descriptor and sets path, or -1 with the reason in error.
int CreateTimedFile(const std::string& folder, const char* extension, std::time_t when, std::string& path,
                    std::string& error);

// The gain of a volume from 0 to 100: 50 is the level the speaker renders at.
float VolumeGain(int volume);

// Between the speaker and the sound device: the samples as rendered are copied
// for a capture when one runs, then scaled by the gain. Process runs in the
// device's thread and only copies into room reserved beforehand (a full buffer
// drops the rest and counts it); the game thread takes the copies in turn.
class SoundTap {
 public:
  void SetGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }
  // The device's thread.
  void Process(float* samples, size_t count);
  // The game thread: a capture holding up to `room` samples between two takes.
  void StartCapture(size_t room);
  void StopCapture();
  bool Capturing() const { return capturing_.load(std::memory_order_acquire); }
  // The samples copied since the last take, and how many were dropped after them.
  void Take(std::vector<float>& samples, uint64_t& dropped);

 private:
  std::atomic<float> gain_{1.0f};
  std::atomic<bool> capturing_{false};
  std::mutex lock_;  // held for a copy or a swap, never longer
  std::vector<float> pending_;
  uint64_t dropped_ = 0;
  size_t room_ = 0;  // the game thread's own copy of the room given
};

// A mono WAV file of 16-bit samples, written as it goes. Its header is made
// whole after every append, so the file is a complete WAV whenever it ends.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Takes an open, empty file; false with the reason in error.
  bool Start(int fd, int sampleRate, std::string& error);
  // Samples from -1 to 1 (beyond is clipped), then `silence` samples of zero.
  // False with the reason (the disk full, the 4 GB a WAV file can hold).
  bool Append(const float* samples, size_t count, uint64_t silence, std::string& error);
  void Close();
  bool Open() const { return fd_ >= 0; }
  double Seconds() const { return rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0; }

 private:
  bool WriteAll(const std::vector<uint8_t>& bytes, std::string& error);
  bool Seal(std::string& error);

  int fd_ = -1;
  int rate_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace platform
