#include "platform/run_program.h"

#include "runtime/error.h"

namespace platform {

ProgramOutcome RunProgram(const std::function<void()>& program) {
  try {
    program();
  } catch (const runtime::ProgramEnd&) {
    return {};
  } catch (const runtime::Error& e) {
    return {1, e.number()};
  }
  return {};
}

}  // namespace platform
