// The tone log as the golden rows keep it: an FNV-1a hash of its lines and
// their number, so a long log is kept as one line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string ToneLogHash(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return std::string(buf) + " " + std::to_string(std::count(s.begin(), s.end(), '\n')) + " entries\n";
}
