// Tones and music strings: what the game asks for, turned into queue entries.
#include <algorithm>
#include <cmath>
#include <string>

#include "SOUNDS/internal.h"
#include "SOUNDS/sounds.h"
#include "runtime/error.h"

namespace SOUNDS {

namespace detail {
// One object, built on the first call, holds settings across calls: an octave or tempo set by one
// music string still applies to the next, until Reset.
State& Module() {
  static State state;
  return state;
}

uint32_t NoteUnitsToTicks(long noteUnits) {
  if (noteUnits <= 0) return 0;
  // 200 units give 300 ticks; the cap is reached at 43,690 units.
  return static_cast<uint32_t>(std::min<long>(noteUnits + noteUnits / 2, 65535));
}
}  // namespace detail

namespace {

using detail::Articulation;
using detail::Module;

[[noreturn]] void Illegal() { runtime::Raise(runtime::kIllegalFunctionCall); }

// Octave 6, C to B.
constexpr int kTopOctave[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

int NoteFrequency(int semitone, int octave) {
  // Each octave down halves the table value: A in octave 3 is (7040 + 4) >> 3 = 880. Octave 6
  // returns early because the rounding term would shift by -1.
  const int shift = 6 - octave;
  if (shift == 0) return kTopOctave[semitone];
  return (kTopOctave[semitone] + (1 << (shift - 1))) >> shift;  // halves up
}

void QueueNoteUnits(bool tone, int frequency, long noteUnits) {
  detail::Enqueue({tone, tone ? frequency : 0, detail::NoteUnitsToTicks(noteUnits)});
}

// Reads a music string; blanks and tabs vanish wherever they stand.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  // The next character, upper-cased; kEnd at the end.
  static constexpr int kEnd = -1;
  // Moves past blanks but not past the character it returns, so repeated calls agree and "1 2"
  // reads as the number 12.
  int Peek() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    if (pos_ == text_.size()) return kEnd;
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  }
  int Next() {
    const int c = Peek();
    if (c != kEnd) ++pos_;
    return c;
  }
  // Up to five digits; false when none follows.
  bool Number(long& value) {
    int digits = 0;
    value = 0;
    // Five digits keep the value within any long. A sixth stays unread and is then taken as a
    // command, which raises the error.
    while (digits < 5) {
      const int c = Peek();
      if (c < '0' || c > '9') break;
      value = value * 10 + (c - '0');
      ++pos_;
      ++digits;
    }
    return digits > 0;
  }
  long RequiredNumber(long low, long high) {
    long value = 0;
    if (!Number(value) || value < low || value > high) Illegal();
    return value;
  }
  // Note units of one note or rest of the given length, with any dots that follow.
  long Duration(long length) {
    // Tempo 120 and length 4 give 96000 / 480 = 200 units; one dot makes 300, two make 350. Length
    // must not be 0, so callers put the default in first.
    long noteUnits = 96000 / (Module().tempo * length);
    for (long add = noteUnits / 2; Peek() == '.'; add /= 2) {
      ++pos_;
      noteUnits += add;
    }
    return noteUnits;
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

void QueueNote(int frequency, long noteUnits) {
  switch (Module().articulation) {
    case Articulation::kLegato: QueueNoteUnits(true, frequency, noteUnits); break;
    case Articulation::kNormal:
      // 200 units split into 175 of tone and 25 of rest. Both divisions round down, so 15 units
      // become 13 and 1; an empty rest is not queued.
      QueueNoteUnits(true, frequency, std::max(1L, noteUnits * 7 / 8));
      if (noteUnits / 8 != 0) QueueNoteUnits(false, 0, noteUnits / 8);
      break;
    case Articulation::kStaccato:
      QueueNoteUnits(true, frequency, std::max(1L, noteUnits * 3 / 4));
      if (noteUnits / 4 != 0) QueueNoteUnits(false, 0, noteUnits / 4);
      break;
  }
}

}  // namespace

void Reset() {
  detail::ResetPlayer();
  detail::Module() = detail::State{};
}

void PlayTone(int16_t frequency, float duration) {
  // Negated so that NaN is refused too.
  if (!(duration >= 0 && duration < 65536)) Illegal();
  if (duration == 0) {
    detail::Silence();
    return;
  }
  // The product is taken wider than single, so 22 times 50/2200 stays above a half.
  const double n = std::min(65535.0, std::nearbyint(static_cast<double>(duration) * 22.0));
  // Comes before the frequency check, so a tone too short to queue never raises an error for its
  // frequency.
  if (n == 0) return;
  if (frequency != 0 && (frequency < 37)) Illegal();
  // The wait precedes the tone, so in foreground the call returns while its own tone is still to
  // sound.
  if (Module().foreground) detail::WaitPlayedOut();
  QueueNoteUnits(frequency != 0, frequency, static_cast<long>(n));
}

// Commands take effect as they are read: an error midway leaves earlier notes queued and earlier
// settings changed.
void PlayMusic(const std::string& music) {
  detail::State& s = Module();
  Reader in(music);
  for (int c = in.Next(); c != Reader::kEnd; c = in.Next()) {
    switch (c) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        // Semitones of C D E F G A B.
        static constexpr int kNatural[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        int semitone = kNatural[c - 'A'];
        const int accidental = in.Peek();
        if (accidental == '#' || accidental == '+' || accidental == '-') {
          in.Next();
          const bool sharp = accidental != '-';
          // Refusing these four keeps the semitone within 0 to 11, the bounds of the frequency
          // table.
          if ((sharp && (c == 'B' || c == 'E')) || (!sharp && (c == 'C' || c == 'F'))) Illegal();
          semitone += sharp ? 1 : -1;
        }
        long length = 0;
        if (in.Number(length) && length > 64) Illegal();
        // "C" and "C0" both take the default length.
        if (length == 0) length = s.defaultLength;
        QueueNote(NoteFrequency(semitone, s.octave), in.Duration(length));
        break;
      }
      case 'N': {
        const long n = in.RequiredNumber(0, 84);
        const long noteUnits = in.Duration(s.defaultLength);
        if (n == 0) {
          QueueNoteUnits(false, 0, noteUnits);
        } else {
          // Note 1 is C of octave 0; note 46 gives semitone 9, octave 3; note 84 is the table's
          // last entry.
          QueueNote(NoteFrequency(static_cast<int>((n - 1) % 12), static_cast<int>((n - 1) / 12)), noteUnits);
        }
        break;
      }
      case 'O': s.octave = static_cast<int>(in.RequiredNumber(0, 6)); break;
      case '<':
        if (s.octave > 0) --s.octave;
        break;
      case '>':
        if (s.octave < 6) ++s.octave;
        break;
      case 'L': s.defaultLength = static_cast<int>(in.RequiredNumber(1, 64)); break;
      case 'T': s.tempo = static_cast<int>(in.RequiredNumber(32, 255)); break;
      case 'P': {
        const long n = in.RequiredNumber(0, 64);
        // A zero pause queues nothing, but its dots must be consumed or the next pass would reject
        // them as commands.
        if (n == 0) {
          while (in.Peek() == '.') in.Next();
          break;
        }
        QueueNoteUnits(false, 0, in.Duration(n));
        break;
      }
      case 'M':
        switch (in.Next()) {
          case 'F': s.foreground = true; break;
          case 'B': s.foreground = false; break;
          case 'N': s.articulation = Articulation::kNormal; break;
          case 'L': s.articulation = Articulation::kLegato; break;
          case 'S': s.articulation = Articulation::kStaccato; break;
          default: Illegal();
        }
        break;
      default: Illegal();
    }
  }
  // The mode in force at the end decides, so a string containing a late MB returns without
  // waiting.
  if (s.foreground) detail::WaitPlayedOut();
}

}  // namespace SOUNDS
