// Keeping and continuing a game. A window run records its game as it goes; when
// the window is closed or a signal ends the run in the middle of a game, the
// recording is kept in the kept folder, written whole or not at all, and the
// game's own end removes it. --continue replays the kept game (or a recording
// named) at full speed and goes on live from where it stopped, still recording,
// so that a game continued many times replays whole.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cli/options.h"
#include "platform/machine.h"
#include "platform/record/continue.h"
#include "platform/record/record.h"
#include "runtime/error.h"

namespace platform {

// $XDG_STATE_HOME/kavelin (~/.local/state/kavelin by default); "" without a home.
std::string KeptFolder();

class KeptSession {
 public:
  KeptSession(const Options& options, SpeakerPort& speaker);
  ~KeptSession();
  KeptSession(const KeptSession&) = delete;
  KeptSession& operator=(const KeptSession&) = delete;

  // Whether it stands in for --record and --replay: a window run that is not a
  // replay keeps its game, and any run with --continue continues one.
  bool Active() const;
  // Before the run: finds, reads and tries the recording to continue (the
  // program run on it once at full speed). A kept game that cannot be continued
  // is moved aside and a new game starts; a named recording that cannot is
  // refused: false, after one line, with the status to end with.
  bool Prepare(const std::function<void()>& program, int& status);
  // The program, the speaker port and the headless clock the frontend is to run with.
  std::function<void()> Program(const std::function<void()>& program);
  SpeakerPort& Speaker();
  double StartSeconds() const;
  // After the run: writes --record, keeps the game or removes the kept one, and
  // says when the replay went out of step; the status the run ends with.
  int Finish(int status);

  struct FileStamp {
    unsigned long device = 0, inode = 0;
    long long size = 0, modified = 0;
    bool operator==(const FileStamp&) const = default;
  };

 private:
  void NewGame();
  bool Refuse(const std::string& why, int exitStatus, int& status);
  void Keep();
  void Forget();

  const Options& options_;
  SpeakerPort& speaker_;
  bool keeping_ = false;
  std::string source_;              // the recording continued
  bool fromFolder_ = false;         // ... is one of the kept folder's
  std::optional<FileStamp> stamp_;  // ... as it was read
  double continuedAt_ = 0;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Continuer> continuer_;
  bool ended_ = false;
  runtime::ProgramEnd::Reason endReason_ = runtime::ProgramEnd::Reason::kExit;
};

}  // namespace platform
