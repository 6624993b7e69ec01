// Included by a test binary: every test in it keeps its games in a scratch
// folder of the binary's own, never in the player's (a window closed in the
// middle of a game keeps it).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class ScratchKeptFolder : public testing::Environment {
 public:
  void SetUp() override {
    char name[] = "/tmp/kavelin-kept-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    folder_ = name;
    setenv("XDG_STATE_HOME", name, 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

inline testing::Environment* const kScratchKeptFolder = testing::AddGlobalTestEnvironment(new ScratchKeptFolder);
