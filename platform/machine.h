// All the program sees of the machine: the keyboard buffer and the clock (a
// Host), the video memory, the speaker port and the printer port. The program
// calls the free functions and writes the video memory. A frontend (sdl/,
// headless/, web/) implements Host, shows the video memory, moves the speaker,
// and puts its machine in force with a MachineScope; it includes this header,
// the PC's own data and codecs (pc/) and its own files, and nothing of another
// frontend. Time flows one way: the frontend moves the speaker, by samples, the
// wall clock or virtual time; a wait on the speaker only asks the machine to let
// time pass. What a poll or a clock read costs is the frontend's affair: it may
// pump window events, present the screen, rest the CPU, or move a virtual clock.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- The keyboard buffer and the clock

class Host {
 public:
  virtual ~Host() = default;
  // The next pending keystroke without waiting: "" when none, one character, or a
  // zero byte followed by the PC scan code.
  virtual std::string NextKey() = 0;
  // Seconds since midnight, in hundredths (0 <= t < 86400).
  virtual double TimeOfDay() = 0;
  // Called now and then while the machine itself is busy for long (a printer
  // taking its time): a window goes on answering. Costs no time of the clock.
  // Throws runtime::ProgramEnd when the frontend was asked to end meanwhile (the
  // window closed, a signal), so the wait ends at once; the caller cleans up.
  virtual void KeepAlive() {}
  // Called while the program waits for time to pass and nothing else (the tone
  // queue full, or music playing out): lets a moment pass, and gives the speaker
  // that time unless a sound device takes its samples. A host that says no more
  // lets time pass as one clock read does.
  virtual void LetTimePass() { TimeOfDay(); }
  // For a caller that keeps a pace of its own (a paced replay): the next
  // keystroke, resting until one comes or until `until`, whichever is first;
  // "" when none came. A host that does not rest looks once.
  virtual std::string NextKeyBy(std::chrono::steady_clock::time_point until) {
    (void)until;
    return NextKey();
  }
  // Reads the clock until done(reading) holds, and returns that reading: the
  // same reads as a loop on TimeOfDay, done being a pure test of the reading.
  // A host that knows when its reading next changes may pass the reads that
  // would return the same in one go.
  virtual double ReadClockUntil(const std::function<bool(double)>& done) {
    for (;;) {
      const double reading = TimeOfDay();
      if (done(reading)) return reading;
    }
  }
};

void SetHost(Host* host);
Host* CurrentHost();

std::string NextKey();
double TimeOfDay();
// Without a host the reading stays 0: one read, and the wait ends there.
double ReadClockUntil(const std::function<bool(double)>& done);
// False without a host: then no time can pass.
bool LetTimePass();

// ---- Video memory: what the console writes and a frontend shows. Text mode
// keeps one page of character cells; mode 9 keeps two pages of 640 x 350
// attribute pixels. A frontend turns it into RGB through the palette (pc/display.h).

constexpr int kTextRows = 25;
constexpr int kMaxColumns = 80;
constexpr int kPixelWidth = 640;
constexpr int kPixelHeight = 350;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background << 4 | foreground, as on a PC
};

struct VideoMemory {
  int mode = 0;                                                             // 0 text, 9 graphics 640 x 350 x 16
  int columns = 80;                                                         // 40 or 80 in text mode, 80 in mode 9
  std::array<Cell, kTextRows * kMaxColumns> text{};                         // row-major, stride kMaxColumns
  std::array<std::array<uint8_t, kPixelWidth * kPixelHeight>, 2> pixels{};  // attribute per pixel
  int activePage = 0;
  int visiblePage = 0;
  std::array<uint8_t, 16> palette{};  // display colour (0 to 63) of each attribute
  bool cursorVisible = false;
  int cursorRow = 1;     // 1-based
  int cursorColumn = 1;  // 1-based; columns + 1 while a wrap is pending
  int cursorStart = 11;  // scan lines of the 14-line cell that the cursor covers
  int cursorStop = 12;
  uint64_t changes = 0;  // bumped by every write, so a frontend knows when to present

  Cell& CellAt(int row, int column) { return text[(row - 1) * kMaxColumns + (column - 1)]; }
  uint8_t& Pixel(int page, int x, int y) { return pixels[page][y * kPixelWidth + x]; }
};

// Palette of a freshly set mode: attributes 0-5 and 7 to themselves, 6 to 20, 8-15 to 56-63.
constexpr std::array<uint8_t, 16> DefaultPalette() {
  std::array<uint8_t, 16> palette{};
  for (int i = 0; i < 8; ++i) palette[i] = static_cast<uint8_t>(i);
  palette[6] = 20;
  for (int i = 8; i < 16; ++i) palette[i] = static_cast<uint8_t>(48 + i);
  return palette;
}

// The one video memory of the machine. Inline and constant-initialised, so the
// console's many writes reach it without a call or a guard.
inline VideoMemory& Video() {
  static constinit VideoMemory video{.palette = DefaultPalette()};
  return video;
}

// ---- The speaker port. The tone player implements it; a frontend drives it with
// whichever clock it has: audio samples, the wall clock, or virtual time. The
// program's waits on the speaker only ask the machine to let time pass
// (LetTimePass); the frontend alone decides what moves the speaker.

// The machine's timer, which paces the speaker: 1,193,180 periods a second. One
// player tick is 2048 of its periods.
constexpr int64_t kTimerHz = 1193180;
constexpr int kTimerPeriodsPerTick = 2048;
constexpr double kSecondsPerTick = static_cast<double>(kTimerPeriodsPerTick) / kTimerHz;

struct ToneEntry {
  bool tone = false;   // false: a silence
  int frequency = 0;   // hertz, tones only
  uint32_t ticks = 0;  // player ticks
};

class SpeakerPort {
 public:
  virtual ~SpeakerPort() = default;
  // Without a sound device, or while it takes no samples: let this much time
  // pass, silently consuming the queue.
  virtual void AdvanceTime(std::chrono::nanoseconds elapsed) = 0;
  // With a sound device: fill count mono samples at sampleRate; consumes the queue
  // by the samples rendered. Called from the audio thread; never blocks.
  virtual void RenderSamples(float* out, size_t count, int sampleRate) = 0;
  // How much time AdvanceTime may be given before anything the program can see
  // of the speaker changes (an entry ends); zero when it cannot say.
  virtual std::chrono::nanoseconds Quiet() const { return {}; }
  // A count that moves whenever something a wait on the speaker looks at
  // changes (an entry ends), so that a sound device wakes a waiting program
  // only then; kUncounted from a speaker that keeps none.
  static constexpr uint64_t kUncounted = UINT64_MAX;
  virtual uint64_t Changes() const { return kUncounted; }
  // Whether anything is queued or sounding (game side): a sound device may
  // rest while nothing is. True from a speaker that cannot say.
  virtual bool Sounding() const { return true; }
  // Every entry queued from now on is also kept in a log.
  virtual void StartLog() = 0;
  virtual std::vector<ToneEntry> TakeLog() = 0;
};

void ConnectSpeaker(SpeakerPort* port);
SpeakerPort* Speaker();

// ---- The printer port: where the printer channel's raw bytes go.

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Both throw runtime::Error with a printer error number on failure.
  virtual void Open() = 0;
  virtual void Write(std::string_view bytes) = 0;
  // Called when the program ends: hand over whatever is pending.
  virtual void Close() {}
};

// The port in use; null means there is no printer (error 68, "Device unavailable").
void SetPrinter(PrinterPort* port);
PrinterPort* Printer();

// ---- The machine in force

class MachineScope {
 public:
  // Puts a machine in force for the scope: its host, the speaker port it moves
  // and the printer port (null: no printer); the previous ones come back at its
  // end. A frontend installs its machine so; a decorator standing in front of
  // the machine in force (a recorder, a replay) passes on what it leaves as is.
  MachineScope(Host* host, SpeakerPort* speaker, PrinterPort* printer)
      : host_(CurrentHost()), speaker_(Speaker()), printer_(Printer()) {
    SetHost(host);
    ConnectSpeaker(speaker);
    SetPrinter(printer);
  }
  ~MachineScope() {
    SetHost(host_);
    ConnectSpeaker(speaker_);
    SetPrinter(printer_);
  }
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Host* host_;
  SpeakerPort* speaker_;
  PrinterPort* printer_;
};

}  // namespace platform
