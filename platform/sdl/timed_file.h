// New files named by the time they were made, never over an old one.
#pragma once

#include <ctime>
#include <string>

namespace platform {

// Makes the folder (and those above it) when missing, then creates a new empty
// file in it named kavelin-YYYYMMDD-HHMMSS.EXT by the local time `when`, with -2,
// -3... when that name is taken: an existing file is never replaced. Returns the
// open descriptor and sets path, or -1 with the reason in error.
int CreateTimedFile(const std::string& folder, const char* extension, std::time_t when, std::string& path,
                    std::string& error);

}  // namespace platform
