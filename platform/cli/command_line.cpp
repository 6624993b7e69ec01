#include "platform/cli/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cli/kept_session.h"
#include "platform/cli/options.h"
#include "platform/cli/record_session.h"
#include "platform/cli/settings.h"
#include "platform/headless/headless.h"
#include "platform/output_file.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/readback.h"
#include "platform/printer/printer_ports.h"
#include "platform/report.h"
#include "platform/stop_signals.h"
#include "platform/tone_lines.h"
#include "runtime/error.h"

namespace platform {

namespace {

constexpr int kBadUsage = 2;
// The error message spells out "4 MB" by hand, so it has to change along with this value.
constexpr size_t kMaxScriptBytes = 4 << 20;  // 4 MB: a script of millions of keys

// Writes one output; false after one line saying why.
bool WriteOutput(const std::string& path, std::string_view bytes, const char* option) {
  std::string error;
  if (WriteOutputFile(path, bytes, error)) return true;
  Warn(std::string("cannot write ") + option + " " + path + ": " + error);
  return false;
}

// Refuses two paths of the run that name the same file: an output would
// replace the key script, the printer's paper or another output.
bool PathsApart(const Options& o) {
  // clang-format off
  const std::pair<const char*, const std::optional<std::string>*> paths[] = {
      {"--keys-file", &o.keysFile}, {"--printer", &o.printer},      {"--screenshot", &o.screenshot},
      {"--screen-text", &o.screenText}, {"--tones", &o.tones},     {"--record", &o.record},
      {"--replay", &o.replay}, {"--continue", &o.continueFrom},
  };
  // clang-format on
  std::vector<std::pair<std::string, const char*>> seen;
  for (const auto& [option, path] : paths) {
    if (!*path) continue;
    const std::optional<std::string> identity = FileIdentity(**path);
    if (!identity) continue;
    for (const auto& [other, otherOption] : seen) {
      if (other == *identity) {
        Warn(std::string(otherOption) + " and " + option + " name the same file " + **path);
        return false;
      }
    }
    seen.emplace_back(*identity, option);
  }
  return true;
}

int RunHeadlessCommand(const Options& o, const std::function<void()>& program, SpeakerPort& speaker,
                       PrinterPort* printer, double clockSeconds) {
  std::string script = o.keys.value_or("");
  std::string source = "--keys";
  if (o.keysFile) {
    std::string error;
    switch (ReadInputFile(*o.keysFile, kMaxScriptBytes, script, error)) {
      case ReadOutcome::kRead: break;
      case ReadOutcome::kTooLong:
        Warn("--keys-file " + *o.keysFile + " is longer than the limit of " + std::to_string(kMaxScriptBytes) +
             " bytes (4 MB) for a key script");
        return kBadUsage;
      case ReadOutcome::kFailed: Warn("cannot read --keys-file " + *o.keysFile + ": " + error); return kBadUsage;
    }
    source = "--keys-file " + *o.keysFile;
  }
  std::vector<ScriptStep> steps;
  try {
    steps = ParseKeyScript(script);
  } catch (const KeyScriptError& e) {
    Warn(source + ", " + ScriptPlace(script, e.position) + ": " + e.what());
    return kBadUsage;
  }
  std::string().swap(script);  // the steps are all the run needs

  const HeadlessResult r = RunHeadless(clockSeconds, std::move(steps), program, &speaker, printer,
                                       o.screenText ? ScreenReadBack::kRead : ScreenReadBack::kSkip);
  int status = r.status;
  if (status == 1) SayError(ErrorMessage(r.errorNumber));
  if (o.screenshot) {
    std::string png, error;
    if (!EncodeScreenshot(png, error)) {
      Warn("cannot write --screenshot " + *o.screenshot + ": " + error);
      status = 1;
    } else if (!WriteOutput(*o.screenshot, png, "--screenshot")) {
      status = 1;
    }
  }
  if (o.screenText && !WriteOutput(*o.screenText, r.screenText, "--screen-text")) status = 1;
  if (o.tones && !WriteOutput(*o.tones, ToneLines(r.tones), "--tones")) status = 1;
  return status;
}

// Refuses an output path that cannot take a file, as far as can be told before
// the run: a folder, a name ending in "/", a folder that is not there or may not
// be written. What only the write can tell (a full disk, a pipe nobody opens) is
// said after the run.
bool OutputsWritable(const Options& o) {
  const std::pair<const char*, const std::optional<std::string>*> paths[] = {{"--screenshot", &o.screenshot},
                                                                             {"--screen-text", &o.screenText},
                                                                             {"--tones", &o.tones},
                                                                             {"--record", &o.record}};
  for (const auto& [option, path] : paths) {
    if (!*path) continue;
    const std::string& name = **path;
    std::string why;
    struct stat st {};
    if (stat(name.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) why = std::strerror(EISDIR);
    } else if (errno == ENOTDIR) {
      why = std::strerror(ENOTDIR);
    } else if (errno != ENOENT) {
      continue;  // the write says what it finds
    } else if (name.back() == '/') {
      why = "a file's name cannot end in \"/\"";
    } else {
      const size_t slash = name.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
      if (stat(folder.c_str(), &st) != 0) {
        why = std::strerror(errno);
      } else if (!S_ISDIR(st.st_mode)) {
        why = std::strerror(ENOTDIR);
      } else if (access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS)) {
        why = std::strerror(errno);
      }
    }
    if (why.empty()) continue;
    Warn(std::string("cannot write ") + option + " " + name + ": " + why);
    return false;
  }
  return true;
}

int RunWithOptions(const std::vector<std::string>& args, const std::function<void()>& program, SpeakerPort& speaker,
                   const WindowedRun& windowed) {
  Options o;
  std::string error;
  if (!ParseOptions(args, o, error)) {
    Warn(error);
    return kBadUsage;
  }
  if (o.help) {
    Say(UsageText());
    return 0;
  }
  if (o.version) {
    Say("kavelin " KAVELIN_VERSION "\n");
    return 0;
  }
  // The settings file is the player's, for the window: a headless run depends on its command line only.
  if (!o.headless && !WindowOptions(args, o, error)) {
    Warn(error);
    return kBadUsage;
  }

  if (!PathsApart(o) || !OutputsWritable(o)) return kBadUsage;
  // A kept or continued game records itself, --record included.
  KeptSession kept(o, speaker);
  Options recordOptions = o;
  if (kept.Active()) recordOptions.record.reset();
  RecordSession session(recordOptions, speaker);
  if (!session.Prepare()) return kBadUsage;
  if (int refused = 0; kept.Active() && !kept.Prepare(program, refused)) return refused;
  const std::function<void()> run = kept.Active() ? kept.Program(program) : session.Program(program);
  SpeakerPort& runSpeaker = kept.Active() ? kept.Speaker() : session.Speaker();

  std::unique_ptr<PrinterPort> port;
  if (o.printer) {
    port = PrinterAt(*o.printer);
  } else {
    port = std::make_unique<SpoolerPrinter>();
  }
  int status = 1;
  try {
    if (o.headless) {
      status = RunHeadlessCommand(o, run, runSpeaker, port.get(),
                                  kept.Active() ? kept.StartSeconds() : session.StartSeconds());
    } else if (windowed) {
      status = windowed(o, run, runSpeaker, port.get());
    } else {
      Warn("this build has no window; use --headless");
    }
  } catch (const std::exception& e) {
    Warn(std::string("internal error: ") + e.what());
  }
  status = session.Finish(status);
  if (kept.Active()) status = kept.Finish(status);
  // Whatever the end, the printer gets what is pending.
  try {
    port->Close();
  } catch (const runtime::Error& e) {
    Warn("the printer failed at the end: " + ErrorMessage(e.number()));
    if (status == 0) status = 1;
  } catch (const runtime::ProgramEnd&) {
    // a signal cut the hand-over short
  }
  return status;
}

}  // namespace

int RunCommandLine(int argc, char** argv, const std::function<void()>& program, SpeakerPort& speaker,
                   const WindowedRun& windowed) {
  // From here on an ending signal is a flag that the reads and the run look at.
  StopSignals signals;
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  // Ended by a signal: the outputs are written, and the status says which.
  return signals.End(RunWithOptions(args, program, speaker, windowed));
}

}  // namespace platform
