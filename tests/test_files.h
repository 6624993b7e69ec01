// A file's bytes, for tests that compare what a run wrote (empty when it is
// missing).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
