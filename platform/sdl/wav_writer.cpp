#include "platform/sdl/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kWavHeader = 44;
constexpr uint64_t kWavLimit = 0xFFFFFFFFull - kWavHeader;  // the data a WAV's 32-bit sizes can count

void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

bool WavWriter::Start(int fd, int sampleRate, std::string& error) {
  Close();
  fd_ = fd;
  rate_ = sampleRate;
  frames_ = 0;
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
  if ((frames_ + total) * 2 > kWavLimit) {
    error = "a WAV file holds at most 4 GB";
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(total * 2);
  for (size_t i = 0; i < count; ++i) {
    const float s = std::clamp(samples[i], -1.0f, 1.0f);
    PutLittle(bytes, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767.0f))), 2);
  }
  bytes.resize(bytes.size() + silence * 2, 0);
  const bool written = WriteAll(bytes, error);
  std::string sealing;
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
      error = std::strerror(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Whole samples only count; half of one is written over by the next append.
  frames_ += done / 2;
  if (done % 2 != 0) lseek(fd_, -1, SEEK_CUR);
  return done == bytes.size();
}

// The header as the file now stands: RIFF and data sizes filled in.
bool WavWriter::Seal(std::string& error) {
  const uint32_t data = static_cast<uint32_t>(frames_ * 2);
  std::vector<uint8_t> h;
  h.reserve(kWavHeader);
  for (const char c : {'R', 'I', 'F', 'F'}) h.push_back(static_cast<uint8_t>(c));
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
  if (pwrite(fd_, h.data(), h.size(), 0) != static_cast<ssize_t>(h.size())) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void WavWriter::Close() {
  if (fd_ < 0) return;
  // The file ends where its data does: nothing of a write cut short is left after
  // it (the header counts the whole samples only, should this fail as well).
  const int cut = ftruncate(fd_, static_cast<off_t>(kWavHeader + frames_ * 2));
  static_cast<void>(cut);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
