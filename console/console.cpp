// The text screen and the text grid of mode 9: modes, colours, palette, cursor,
// printing with pending wrap, line ends and scrolling.
#include "console/console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/console_state.h"
#include "platform/machine.h"
#include "platform/pc/font.h"
#include "runtime/error.h"

namespace console {

namespace detail {

void Require(bool ok) {
  if (!ok) runtime::Raise(runtime::kIllegalFunctionCall);
}

void FillPixels(int x1, int y1, int x2, int y2, uint8_t colour) {
  platform::VideoMemory& v = platform::Video();
  auto& page = v.pixels[v.activePage];
  for (int y = y1; y <= y2; ++y) {
    std::fill_n(page.begin() + y * platform::kPixelWidth + x1, x2 - x1 + 1, colour);
  }
  Cells().Forget(v.activePage, x1, y1, x2, y2);
  ++v.changes;
}

}  // namespace detail

namespace {

using detail::CellMemory;
using detail::Cells;
using detail::Require;
using detail::RequireRange;
using detail::State;
using platform::kCellHeight;
using platform::kCellWidth;
using platform::kMaxColumns;
using platform::kPixelWidth;
using platform::kTextRows;

// The machine's video memory, which this module writes.
platform::VideoMemory& VideoRam() { return platform::Video(); }

uint8_t CurrentAttribute() { return static_cast<uint8_t>(State().background << 4 | State().foreground); }

// Each glyph row's 8 bits as 8 bytes of 0 or 1, leftmost pixel first, so a row
// is written as one 8-byte store in the foreground colour.
constexpr std::array<uint64_t, 256> MakeRowExpansion() {
  std::array<uint64_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    std::array<uint8_t, 8> bytes{};
    for (int x = 0; x < 8; ++x) bytes[static_cast<size_t>(x)] = static_cast<uint8_t>((bits >> (7 - x)) & 1);
    table[static_cast<size_t>(bits)] = std::bit_cast<uint64_t>(bytes);
  }
  return table;
}
constexpr std::array<uint64_t, 256> kRowExpansion = MakeRowExpansion();

// Glyphs with no pixel set: in any colour they leave a cell all colour 0.
const std::array<bool, 256>& BlankGlyphs() {
  static const std::array<bool, 256> blank = [] {
    std::array<bool, 256> table{};
    for (int ch = 0; ch < 256; ++ch) {
      const uint8_t* rows = platform::kFont8x14[ch];
      table[static_cast<size_t>(ch)] = std::all_of(rows, rows + kCellHeight, [](uint8_t r) { return r == 0; });
    }
    return table;
  }();
  return blank;
}

// The first cell i >= from of a run whose known content is not chars[i] in the
// colour (colour << 8), or count; eight cells at a time where the machine has SSE2.
int FirstChange(const uint16_t* known, const uint8_t* chars, int from, int count, uint16_t colour) {
  int i = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i colours = _mm_set1_epi16(static_cast<short>(colour));
  for (; i + 8 <= count; i += 8) {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chars + i));
    const __m128i keys = _mm_or_si128(_mm_unpacklo_epi8(eight, zero), colours);
    const __m128i shown = _mm_loadu_si128(reinterpret_cast<const __m128i*>(known + i));
    const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(keys, shown)));
    if (same != 0xFFFF) return i + std::countr_zero(~same) / 2;
  }
#endif
  for (; i < count; ++i) {
    if (known[i] != (chars[i] | colour)) return i;
  }
  return count;
}

// A run of characters into consecutive cells of one row of the active page:
// text mode keeps character and attribute; mode 9 draws each glyph in the
// foreground over colour 0, and draws no cell that already shows the same glyph
// in the same colour, so a row printed again as it stands costs little more
// than the comparisons.
void PutCells(int row, int column, const uint8_t* chars, int count, uint8_t attr) {
  platform::VideoMemory& v = VideoRam();
  ++v.changes;
  if (v.mode != 9) {
    platform::Cell* cell = &v.CellAt(row, column);
    for (int i = 0; i < count; ++i) cell[i] = {chars[i], attr};
    return;
  }
  const uint64_t fg = attr & 0x0F;
  const auto colour = static_cast<uint16_t>(fg << 8);
  uint16_t* known = Cells().Row(v.activePage, row - 1) + (column - 1);
  uint8_t* first = &v.pixels[v.activePage][(row - 1) * kCellHeight * kPixelWidth + (column - 1) * kCellWidth];
  for (int i = FirstChange(known, chars, 0, count, colour); i < count;
       i = FirstChange(known, chars, i + 1, count, colour)) {
    const uint8_t ch = chars[i];
    // A glyph that sets no pixel leaves a cell of colour 0 as it is, such as a
    // blank in another colour.
    const std::array<bool, 256>& blank = BlankGlyphs();
    const uint16_t was = known[i];
    const bool wasBlank = was != CellMemory::kUnknown && ((was >> 8) == 0 || blank[was & 0xFF]);
    const bool unchanged = wasBlank && (fg == 0 || blank[ch]);
    known[i] = static_cast<uint16_t>(ch | colour);
    if (unchanged) continue;
    const uint8_t* glyph = platform::kFont8x14[ch];
    uint8_t* line = first + i * kCellWidth;
    for (int y = 0; y < kCellHeight; ++y, line += kPixelWidth) {
      const uint64_t pixels = kRowExpansion[glyph[y]] * fg;
      std::memcpy(line, &pixels, sizeof pixels);
    }
  }
}

void ClearText(uint8_t attr) {
  VideoRam().text.fill(platform::Cell{' ', attr});
  ++VideoRam().changes;
}

// Clears a page of mode 9 to colour 0, unless every cell of it is known to be so.
void ClearPage(int page) {
  if (Cells().AllBlank(page)) return;
  VideoRam().pixels[static_cast<size_t>(page)].fill(0);
  Cells().SetAll(page, CellMemory::kBlank);
}

void ClearPages() {
  ClearPage(0);
  ClearPage(1);
  ++VideoRam().changes;
}

// Scrolls rows viewTop..viewBottom up by one; the new bottom row is blank.
void ScrollViewport() {
  platform::VideoMemory& v = VideoRam();
  const int top = State().viewTop;
  const int bottom = State().viewBottom;
  if (v.mode == 9) {
    auto& page = v.pixels[v.activePage];
    const int rowBytes = kCellHeight * kPixelWidth;
    std::copy(page.begin() + top * rowBytes, page.begin() + bottom * rowBytes, page.begin() + (top - 1) * rowBytes);
    std::fill_n(page.begin() + (bottom - 1) * rowBytes, rowBytes, static_cast<uint8_t>(State().background));
    uint16_t* known = Cells().Row(v.activePage, 0);
    std::copy(known + top * kMaxColumns, known + bottom * kMaxColumns, known + (top - 1) * kMaxColumns);
    std::fill_n(known + (bottom - 1) * kMaxColumns, kMaxColumns,
                State().background == 0 ? CellMemory::kBlank : CellMemory::kUnknown);
  } else {
    std::copy(v.text.begin() + top * kMaxColumns, v.text.begin() + bottom * kMaxColumns,
              v.text.begin() + (top - 1) * kMaxColumns);
    std::fill_n(v.text.begin() + (bottom - 1) * kMaxColumns, kMaxColumns, platform::Cell{' ', CurrentAttribute()});
  }
  ++v.changes;
}

void LineEnd() {
  platform::VideoMemory& v = VideoRam();
  if (v.cursorRow >= State().viewBottom) {
    ScrollViewport();
    v.cursorRow = State().viewBottom;
  } else {
    ++v.cursorRow;
  }
  v.cursorColumn = 1;
  ++v.changes;
}

// Text at the cursor. A printable character first makes the pending line end,
// if any; carriage return and line feed make a line end. The characters that
// fit on the cursor's row are written as one run.
void EmitAll(std::string_view text) {
  platform::VideoMemory& v = VideoRam();
  const uint8_t attr = CurrentAttribute();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == '\r' || *p == '\n') {
      LineEnd();
      ++p;
      continue;
    }
    if (v.cursorColumn > v.columns) LineEnd();
    const char* rowEnd = p + std::min<ptrdiff_t>(end - p, v.columns - v.cursorColumn + 1);
    const char* stop = detail::FindEither(p, rowEnd, '\r', '\n');
    const int count = static_cast<int>(stop - p);
    PutCells(v.cursorRow, v.cursorColumn, reinterpret_cast<const uint8_t*>(p), count, attr);
    v.cursorColumn += count;
    p = stop;
  }
}

void Emit(uint8_t ch) { EmitAll(std::string_view(reinterpret_cast<const char*>(&ch), 1)); }

// A buffer kept for formatting, so printing a number allocates nothing.
std::string& Scratch() {
  static std::string scratch;
  scratch.clear();
  return scratch;
}

void PrintItems(const Item* items, size_t count, bool lineEnd) {
  platform::VideoMemory& v = VideoRam();
  for (const Item* item = items; item != items + count; ++item) {
    if (const Tab* tab = std::get_if<Tab>(item)) {
      // A column past the row's end could never be reached: the row wraps first.
      Require(tab->column >= 1 && tab->column <= v.columns);
      if (v.cursorColumn > tab->column) LineEnd();
      while (v.cursorColumn < tab->column) Emit(' ');
      continue;
    }
    std::string_view text;
    if (const float* number = std::get_if<float>(item)) {
      std::string& formatted = Scratch();
      detail::AppendNumber(formatted, *number);
      text = formatted;
    } else {
      text = std::get<std::string>(*item);
    }
    if (text.empty()) continue;
    // An item that does not fit in the rest of the row starts a new one.
    const int left = v.columns - v.cursorColumn + 1;
    if (static_cast<int>(text.size()) > left && v.cursorColumn != 1) LineEnd();
    EmitAll(text);
  }
  if (lineEnd) LineEnd();
}

// The texts of the templates formatted last, with their values: the board
// prints the same rows with the same values again and again, and formatting
// them costs more than comparing.
class FormatMemory {
 public:
  const std::string& Format(const std::string& fieldTemplate, const Value* values, size_t count) {
    for (Entry& e : entries_) {
      if (e.Holds(fieldTemplate, values, count)) return e.text;
    }
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.valid = false;
    e.text.clear();
    detail::AppendTemplate(e.text, fieldTemplate, values, count);  // may raise: the entry stays empty
    e.fieldTemplate = fieldTemplate;
    e.values.assign(values, values + count);
    e.valid = true;
    return e.text;
  }

 private:
  struct Entry {
    bool valid = false;
    std::string fieldTemplate;
    std::vector<Value> values;
    std::string text;

    // Equal floats format alike: a zero shows no sign in a field.
    bool Holds(const std::string& t, const Value* v, size_t count) const {
      return valid && values.size() == count && fieldTemplate == t && std::equal(values.begin(), values.end(), v);
    }
  };
  std::array<Entry, 16> entries_;
  size_t next_ = 0;
};

void PrintValues(const std::string& fieldTemplate, const Value* values, size_t count, bool lineEnd) {
  static FormatMemory memory;
  EmitAll(memory.Format(fieldTemplate, values, count));
  if (lineEnd) LineEnd();
}

// Resets the screen for a new mode or width: cleared, default palette, cursor
// home, text viewport rows 1 to 24, no graphics window.
void InitialiseScreen(int mode, int columns, int activePage, int visiblePage) {
  platform::VideoMemory& v = VideoRam();
  v.mode = mode;
  v.columns = columns;
  v.activePage = activePage;
  v.visiblePage = visiblePage;
  ClearText(CurrentAttribute());
  ClearPages();
  v.palette = platform::DefaultPalette();
  v.cursorRow = 1;
  v.cursorColumn = 1;
  State().viewTop = 1;
  State().viewBottom = 24;
  State().window = {};
  ++v.changes;
}

}  // namespace

void Reset() {
  State() = {};
  platform::VideoMemory& v = VideoRam();
  InitialiseScreen(0, 80, 0, 0);
  v.cursorVisible = true;
  v.cursorStart = 11;
  v.cursorStop = 12;
}

void SetScreenMode(int mode, std::optional<int> activePage, std::optional<int> visiblePage) {
  Require(mode == 0 || mode == 9);
  if (activePage) RequireRange(*activePage, 0, 1);
  if (visiblePage) RequireRange(*visiblePage, 0, 1);
  platform::VideoMemory& v = VideoRam();
  if (mode != v.mode) {
    InitialiseScreen(mode, mode == 9 ? 80 : (v.mode == 9 ? 80 : v.columns), activePage.value_or(0),
                     visiblePage.value_or(0));
    return;
  }
  // The same mode only selects pages.
  if (activePage) v.activePage = *activePage;
  if (visiblePage) v.visiblePage = *visiblePage;
  ++v.changes;
}

void SetWidth(int columns) {
  Require(columns == 40 || columns == 80);
  InitialiseScreen(0, columns, 0, 0);
}

void SetPalette(int attribute, int colour) {
  RequireRange(attribute, 0, 15);
  RequireRange(colour, 0, 63);
  VideoRam().palette[attribute] = static_cast<uint8_t>(colour);
  ++VideoRam().changes;
}

void SetColours(std::optional<int> foreground, std::optional<int> background) {
  if (foreground) RequireRange(*foreground, 0, 15);
  if (background) RequireRange(*background, 0, VideoRam().mode == 9 ? 15 : 7);
  if (foreground) State().foreground = *foreground;
  if (background) State().background = *background;
}

void ClearScreen() {
  platform::VideoMemory& v = VideoRam();
  if (v.mode == 9) {
    const detail::GraphicsWindow& w = State().window;
    if (w.set) {
      detail::FillPixels(w.x1, w.y1, w.x2, w.y2, 0);
      return;
    }
    ClearPage(v.activePage);
  } else {
    ClearText(CurrentAttribute());
  }
  v.cursorRow = 1;
  v.cursorColumn = 1;
  ++v.changes;
}

void ResetTextViewport() {
  State().viewTop = 1;
  State().viewBottom = kTextRows;
  VideoRam().cursorRow = 1;
  VideoRam().cursorColumn = 1;
  ++VideoRam().changes;
}

void MoveCursor(std::optional<int> row, std::optional<int> column, std::optional<bool> visible,
                std::optional<int> startLine, std::optional<int> stopLine) {
  platform::VideoMemory& v = VideoRam();
  if (row) Require((*row >= State().viewTop && *row <= State().viewBottom) || *row == kTextRows);
  if (column) RequireRange(*column, 1, v.columns);
  if (startLine) RequireRange(*startLine, 0, 31);
  if (stopLine) RequireRange(*stopLine, 0, 31);
  if (row || column) {
    if (row) v.cursorRow = *row;
    // Placing the cursor ends a pending wrap; it then stands on the last column.
    v.cursorColumn = column ? *column : std::min(v.cursorColumn, v.columns);
  }
  if (visible) v.cursorVisible = *visible;
  if (startLine) v.cursorStart = *startLine;
  if (stopLine) v.cursorStop = *stopLine;
  ++v.changes;
}

void PrintText(std::initializer_list<Item> items, bool lineEnd) { PrintItems(items.begin(), items.size(), lineEnd); }
void PrintText(const std::vector<Item>& items, bool lineEnd) { PrintItems(items.data(), items.size(), lineEnd); }

void PrintFormatted(const std::string& fieldTemplate, std::initializer_list<Value> values, bool lineEnd) {
  PrintValues(fieldTemplate, values.begin(), values.size(), lineEnd);
}
void PrintFormatted(const std::string& fieldTemplate, const std::vector<Value>& values, bool lineEnd) {
  PrintValues(fieldTemplate, values.data(), values.size(), lineEnd);
}

std::string RepeatChar(int count, char ch) {
  Require(count >= 0);
  return std::string(static_cast<size_t>(count), ch);
}

int ScreenWidth() { return VideoRam().columns; }
int CursorRow() { return VideoRam().cursorRow; }
int CursorColumn() { return VideoRam().cursorColumn; }
int Foreground() { return State().foreground; }
int Background() { return State().background; }

int AttributeUnderCursor() {
  platform::VideoMemory& v = VideoRam();
  if (v.mode == 9) return CurrentAttribute();
  return v.CellAt(v.cursorRow, std::min(v.cursorColumn, v.columns)).attr;
}

void WriteCharRepeat(uint8_t ch, int attr, int count) {
  platform::VideoMemory& v = VideoRam();
  RequireRange(attr, 0, 255);
  // Cells follow one another across rows and stop at the end of the screen.
  int cell = (v.cursorRow - 1) * v.columns + std::min(v.cursorColumn, v.columns) - 1;
  int left = std::min(count, kTextRows * v.columns - cell);
  std::array<uint8_t, kMaxColumns> chars;
  chars.fill(ch);
  while (left > 0) {
    const int column = cell % v.columns;
    const int run = std::min(left, v.columns - column);
    PutCells(cell / v.columns + 1, column + 1, chars.data(), run, static_cast<uint8_t>(attr));
    cell += run;
    left -= run;
  }
}

}  // namespace console
