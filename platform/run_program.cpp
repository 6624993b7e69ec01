/*
 * Turns the exceptions that end a program into an outcome; NotingTheEnd rethrows what it reports,
 * so its wrapper can run inside RunProgram.
 */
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

std::function<void()> NotingTheEnd(std::function<void()> program,
                                   std::function<void(runtime::ProgramEnd::Reason)> ended) {
  return [program = std::move(program), ended = std::move(ended)] {
    try {
      // A plain return from program() reaches neither handler, so ended is not called.
      program();
    } catch (const runtime::ProgramEnd& e) {
      ended(e.reason);
      throw;
    } catch (const runtime::Error&) {
      ended(runtime::ProgramEnd::Reason::kExit);
      throw;
    }
  };
}

}  // namespace platform
