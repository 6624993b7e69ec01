// The files a headless run reads and leaves behind: written whole or not at
// all, and never waiting without bound for a pipe that nobody opens.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How long a pipe or device may take or give nothing, its opening included.
constexpr std::chrono::milliseconds kStreamTimeout = std::chrono::seconds(5);

// kStreamTimeout, or KAVELIN_STREAM_TIMEOUT_MS milliseconds (1 to 600000) when
// that is set: a shorter bound for tests, on the same path.
std::chrono::milliseconds StreamTimeout();

// Writes bytes to path. An ordinary file, or one not there yet, is replaced whole
// or left as it was: the bytes go to a temporary file beside it that is renamed
// over it once written, flushed and closed. A file that may be written in a
// folder that takes no new file is written in place, once the space for the new
// bytes is reserved (refused where the file system cannot reserve it). A pipe, a
// device, or a descriptor path (/dev/stdout, /dev/fd/N, /proc/...) is written
// directly, appending. Returns false with the reason in error.
bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error,
                     std::chrono::milliseconds timeout = StreamTimeout());

enum class ReadOutcome { kRead, kTooLong, kFailed };

// Reads path whole into contents, reading at most limit + 1 bytes: kTooLong when
// there are more than limit. kFailed with the reason in error, also when an
// ending signal came (see stop_signals.h) before the end.
ReadOutcome ReadInputFile(const std::string& path, size_t limit, std::string& contents, std::string& error,
                          std::chrono::milliseconds timeout = StreamTimeout());

// What makes two paths the same file, for refusing an output that would replace
// an input or another output: the device and inode of an ordinary file, the
// resolved path of one not there yet. None for pipes, devices and descriptor
// paths, which are streams written in turn, and for paths that cannot be looked at.
std::optional<std::string> FileIdentity(const std::string& path);

}  // namespace platform
