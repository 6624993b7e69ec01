/*
 * Resumes a recorded game, and saves the one in progress when a window run is cut off. Prepare
 * picks the recording, replays it once as a trial and builds the recorder and the continuer;
 * Program and Speaker use these two, so it has to run before both. During the run a callback notes
 * why the program ended, and Finish goes by that reason to keep the recording, remove the source
 * file or leave the folder alone. A file stamp taken before the read is compared again under the
 * folder's lock, so that a game another program has kept there meanwhile stays.
 */
#include "platform/cli/kept_session.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/cli/settings.h"
#include "platform/keeping.h"
#include "platform/output_file.h"
#include "platform/pc/wall_clock.h"
#include "platform/report.h"
#include "platform/run_program.h"
#include "platform/stop_signals.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxRecordingBytes = 64 << 20;
constexpr std::chrono::milliseconds kWindowQuantum{1};  // as a --record in the window
constexpr const char* kFirstName = "session.rec";

// An empty HOME counts as unset, and the password database is asked instead; "" when neither names
// a folder.
std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// session.rec, session-2.rec, ...: the kept games; anything else there is not one.
bool KeptName(const std::string& name) {
  if (name == kFirstName) return true;
  // The prefix takes 8 characters and ".rec" 4, so a size above 12 leaves at least one for the
  // number: session-12.rec has 14 and gives "12". A file moved aside, such as session-2.rec.bad,
  // fails on its ending and is not offered again.
  if (name.rfind("session-", 0) != 0 || name.size() <= 12 || name.substr(name.size() - 4) != ".rec") return false;
  const std::string number = name.substr(8, name.size() - 12);
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// Identity, size and modification time together tell whether a file is still the one seen before.
// The time is in nanoseconds: 5 s and 20 ns become 5000000020. nullopt when the file cannot be
// looked at.
std::optional<KeptSession::FileStamp> Stamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return KeptSession::FileStamp{static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino),
                                static_cast<long long>(st.st_size),
                                static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The game kept last, if any.
std::optional<std::string> NewestKept() {
  const std::string folder = KeptFolder();
  if (folder.empty()) return std::nullopt;
  std::error_code ec;
  std::optional<std::string> newest;
  long long newestTime = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!KeptName(it->path().filename().string())) continue;
    const std::optional<KeptSession::FileStamp> stamp = Stamp(it->path().string());
    // The first usable file is taken whatever its time; after that only a strictly later one
    // replaces it, so of two equal times the first met stays.
    if (!stamp || (newest && stamp->modified <= newestTime)) continue;
    newest = it->path().string();
    newestTime = stamp->modified;
  }
  return newest;
}

// Both paths are resolved first, so a game named with --continue through a relative path still
// counts as a kept one, which Finish may then rewrite or remove.
bool InKeptFolder(const std::string& path) {
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(KeptFolder(), ec);
  if (ec || KeptFolder().empty()) return false;
  const fs::path file = fs::weakly_canonical(path, ec);
  return !ec && file.parent_path() == folder && KeptName(file.filename().string());
}

// The kept folder's lock, held while a program looks at and changes its games,
// so that two programs ending at once never take the same name.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    fd_ = open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// Moves a kept game that cannot be continued aside, beside it as NAME.bad
// (NAME.bad-2, ... when taken): never deleted. The new path, or "" with error.
std::string MoveAside(const std::string& path, std::string& error) {
  std::string target = path + ".bad";
  for (int n = 2; fs::exists(target) && n < 1000; ++n) target = path + ".bad-" + std::to_string(n);
  if (rename(path.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    return {};
  }
  return target;
}

}  // namespace

std::string KeptFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    return std::string(state) + "/kavelin";
  }
  const std::string home = Home();
  return home.empty() ? std::string() : home + "/.local/state/kavelin";
}

KeptSession::KeptSession(const Options& options, SpeakerPort& speaker)
    : options_(options), speaker_(speaker), keeping_(!options.headless && !options.replay) {}

KeptSession::~KeptSession() = default;

bool KeptSession::Active() const { return keeping_ || options_.continueGame; }

void KeptSession::NewGame() {
  // With no source, Keep takes a free name and Forget does nothing, so a file that could not be
  // continued is left alone at the end of this run.
  continuer_.reset();
  source_.clear();
  fromFolder_ = false;
  if (!keeping_ && !options_.record) return;
  const double start = options_.headless ? options_.clockSeconds : WallTimeOfDay();
  recorder_ = std::make_unique<Recorder>(KAVELIN_VERSION, start, speaker_,
                                         options_.headless ? std::chrono::nanoseconds{} : kWindowQuantum);
}

// A named recording is refused as --replay refuses one; a kept game is moved
// aside, and a new game starts.
bool KeptSession::Refuse(const std::string& why, int exitStatus, int& status) {
  // Only this path sets status, which becomes the run's exit status; the other returns true, and
  // the run goes on with a new game.
  if (options_.continueFrom) {
    Warn("--continue " + *options_.continueFrom + ", " + why);
    status = exitStatus;
    return false;
  }
  std::string error;
  // The move comes before NewGame, which clears the source_ that the move and the messages need.
  const std::string aside = MoveAside(source_, error);
  if (aside.empty()) {
    Warn("the kept game " + ShownPath(source_) + " cannot be continued (" + why + ") nor moved aside (" + error +
         "); a new game starts");
  } else {
    Warn("the kept game cannot be continued (" + why + "); it is moved to " + ShownPath(aside) +
         " and a new game starts");
  }
  NewGame();
  return true;
}

bool KeptSession::Prepare(const std::function<void()>& program, int& status) {
  if (!options_.continueGame) {
    if (keeping_) {
      if (const std::optional<std::string> kept = NewestKept()) {
        Warn("a game is kept in " + ShownPath(*kept) + "; kavelin --continue picks it up");
      }
    }
    NewGame();
    return true;
  }
  if (options_.continueFrom) {
    source_ = *options_.continueFrom;
  } else if (const std::optional<std::string> kept = NewestKept()) {
    source_ = *kept;
  } else {
    Warn("no game is kept in " + ShownPath(KeptFolder()) + "; a new game starts");
    NewGame();
    return true;
  }
  fromFolder_ = InKeptFolder(source_);
  // Stamped before the read: a change made during or after it gives a different stamp, and Keep
  // and Forget then leave the file alone.
  stamp_ = Stamp(source_);

  std::string text, error;
  switch (ReadInputFile(source_, kMaxRecordingBytes, text, error)) {
    case ReadOutcome::kRead: break;
    case ReadOutcome::kTooLong: return Refuse("it is longer than the limit of 64 MB", 2, status);
    case ReadOutcome::kFailed: return Refuse("cannot read it: " + error, 2, status);
  }
  Recording recording;
  if (!ParseRecording(text, KAVELIN_VERSION, recording, error)) return Refuse(error, 2, status);
  std::string().swap(text);

  // Once through at full speed with no live machine: a recording that goes out
  // of step is found before any window opens, and the time it stops at is known.
  bool ownEnd = false;
  {
    Continuer trial(recording, speaker_, Continuer::LiveClock::kSet);
    MachineScope none(nullptr, &speaker_, nullptr);
    RunProgram(trial.Around(NotingTheEnd(
        program, [&](runtime::ProgramEnd::Reason reason) { ownEnd = reason == runtime::ProgramEnd::Reason::kExit; })));
    // Asked before the trial is judged: a replay cut short by a signal says nothing about the
    // recording, and refusing it would move a kept game aside. SIGTERM, 15, ends the run with 143.
    if (StopSignal() != 0) {
      status = 128 + StopSignal();
      return false;
    }
    if (!trial.OutOfStep().empty()) return Refuse(trial.OutOfStep(), 1, status);
    // A kept game is kept only in the middle of one.
    if (ownEnd && !options_.continueFrom) return Refuse("the game in it has ended", 1, status);
    continuedAt_ = trial.ContinuedAt();
  }

  // The recorder starts at the recording's own start time, because the replayed part is recorded
  // again too. It is built first: the continuer takes its speaker port, and startSeconds is read
  // before the recording is moved away.
  if (keeping_ || options_.record) {
    recorder_ = std::make_unique<Recorder>(KAVELIN_VERSION, recording.startSeconds, speaker_,
                                           options_.headless ? std::chrono::nanoseconds{} : kWindowQuantum);
  }
  continuer_ =
      std::make_unique<Continuer>(std::move(recording), recorder_ ? recorder_->Speaker() : speaker_,
                                  options_.headless ? Continuer::LiveClock::kSet : Continuer::LiveClock::kOffset);
  return true;
}

std::function<void()> KeptSession::Program(const std::function<void()>& program) {
  return [this, program] {
    // The trial in Prepare ran the same program, so what it marked must not count for this run.
    ClearWorthKeeping();
    std::function<void()> run = NotingTheEnd(program, [this](runtime::ProgramEnd::Reason reason) {
      ended_ = true;
      endReason_ = reason;
    });
    // The recorder goes inside the continuer, so it takes in the replayed part as well as the live
    // one, and its text covers the game from the start.
    if (recorder_) run = recorder_->Around(run);
    if (continuer_) run = continuer_->Around(run);
    run();
  };
}

// The outermost layer faces the frontend: the continuer was built on the recorder's port, and
// handing that one out would bypass the continuer.
SpeakerPort& KeptSession::Speaker() {
  if (continuer_) return continuer_->FrontendSpeaker();
  if (recorder_) return recorder_->Speaker();
  return speaker_;
}

double KeptSession::StartSeconds() const { return continuer_ ? continuedAt_ : options_.clockSeconds; }

int KeptSession::Finish(int status) {
  if (continuer_ && !continuer_->OutOfStep().empty()) {
    Warn("--continue " + source_ + ", " + continuer_->OutOfStep());
    if (status == 0) status = 1;
  }
  if (recorder_ && options_.record) {
    std::string error;
    if (!WriteOutputFile(*options_.record, recorder_->Text(), error)) {
      Warn("cannot write --record " + *options_.record + ": " + error);
      if (status == 0) status = 1;
    }
  }
  if (!keeping_ || !ended_) return status;
  using Reason = runtime::ProgramEnd::Reason;
  if (endReason_ == Reason::kExit) {
    Forget();
  } else if ((endReason_ == Reason::kWindowClosed || endReason_ == Reason::kStopped || StopSignal() != 0) &&
             WorthKeeping() && (!continuer_ || continuer_->HandedOver())) {
    // A run cut off before the replay had handed over to live play has nothing new to keep, and
    // does not come here; the source file stays as it is.
    Keep();
  }
  return status;
}

// Into the game's own file when it was continued from the kept folder and no
// other program has kept one there since; else under the first free name.
void KeptSession::Keep() {
  // Finish calls this only with keeping_ set, and then Prepare has made a recorder_. A failure
  // here is a warning and does not change the exit status.
  const std::string folder = KeptFolder();
  if (folder.empty()) {
    Warn("cannot keep the game: no home folder (HOME and XDG_STATE_HOME are not set)");
    return;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    Warn("cannot keep the game: cannot make " + ShownPath(folder) + ": " + ec.message());
    return;
  }
  // The lock file lies in the folder, so the folder is made first; the lock then covers the stamp
  // check, the choice of a name and the write.
  FolderLock lock(folder);
  std::string target;
  if (fromFolder_ && stamp_ && Stamp(source_) == stamp_) {
    target = source_;
  } else {
    target = folder + "/" + kFirstName;
    for (int n = 2; fs::exists(target) && n < 10000; ++n) target = folder + "/session-" + std::to_string(n) + ".rec";
  }
  std::string error;
  if (!WriteOutputFile(target, recorder_->Text(), error)) {
    Warn("cannot keep the game in " + ShownPath(target) + ": " + error);
    return;
  }
  if (fs::path(target).filename() == kFirstName) {
    Warn("the game is kept; kavelin --continue picks it up");
  } else {
    Warn("the game is kept in " + ShownPath(target) +
         ", beside another kept game; kavelin --continue picks up the one kept last");
  }
}

// The game ended itself: the kept file it was continued from goes, unless
// another program has kept a game in it since.
void KeptSession::Forget() {
  if (!fromFolder_ || !stamp_) return;
  FolderLock lock(KeptFolder());
  // A file that is gone gives nullopt, which differs from the stamp_ that is set, so nothing is
  // unlinked.
  if (Stamp(source_) == stamp_) unlink(source_.c_str());
}

}  // namespace platform
