// The WAV file a sound capture writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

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
