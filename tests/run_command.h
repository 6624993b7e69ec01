// A shell command run to its end, for the tests that run the built program.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testcommand {

struct Outcome {
  int status;       // the exit status, -1 when ended by a signal
  std::string out;  // standard output and error
};

inline Outcome RunCommand(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace testcommand
