/*
 * Converts text between UTF-8 and code page 437 one character at a time, with the Unicode code
 * point as the middle step. Incoming text goes through DecodeUtf8 and then a binary search of a
 * reverse table; outgoing codes index a table of ready UTF-8 strings. Both tables are built from
 * kCp437Unicode on first use and then stay unchanged, so the references Cp437ToUtf8 returns remain
 * valid.
 */
#include "platform/unicode.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/font.h"

namespace platform {

namespace {

// (Unicode, code) pairs of the codes above 127, sorted for a binary search.
struct ReverseTable {
  std::array<std::pair<char32_t, uint8_t>, 128> entries{};
  size_t size = 0;
};

ReverseTable MakeReverse() {
  ReverseTable t;
  // Codes 1 to 31 and 127 are drawn as symbols but typed as control keys (13 is
  // Enter): text never gives them, so a "♪" typed or scripted is not Enter.
  for (int code = 128; code < 256; ++code) {
    t.entries[t.size++] = {kCp437Unicode[code], static_cast<uint8_t>(code)};
  }
  // Pairs order by character first, as the lower_bound in Cp437FromUnicode needs.
  std::sort(t.entries.begin(), t.entries.begin() + static_cast<long>(t.size));
  return t;
}

const std::array<std::string, 256>& Utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = EncodeUtf8(i == 0 ? U' ' : kCp437Unicode[i]);
    return t;
  }();
  return table;
}

}  // namespace

int Cp437FromUnicode(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  static const ReverseTable table = MakeReverse();
  const auto* begin = table.entries.data();
  const auto* end = begin + table.size;
  // Code 0 sorts before the stored codes, which start at 128, so the search lands on ch's own pair
  // if there is one.
  const auto* it = std::lower_bound(begin, end, std::pair<char32_t, uint8_t>{ch, 0});
  return it != end && it->first == ch ? it->second : -1;
}

bool DecodeUtf8(std::string_view text, size_t pos, char32_t& ch, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  length = 1;
  if (lead < 0x80) {
    ch = lead;
    return true;
  }
  size_t need = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    need = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (pos + i >= text.size() || (byte(pos + i) & 0xC0) != 0x80) return false;
    // For C3 A9, 3 << 6 | 0x29 gives 0xE9.
    value = value << 6 | (byte(pos + i) & 0x3F);
    // Counts only the bytes accepted so far, so a caller resumes at the byte that broke the
    // sequence: in E2 28, length stays 1 and 28 is read next as "(".
    length = i + 1;
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  ch = value;
  return true;
}

std::string EncodeUtf8(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

const std::string& Cp437ToUtf8(uint8_t ch) { return Utf8Table()[ch]; }

std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t ch = 0;
    size_t length = 0;
    const bool ok = DecodeUtf8(utf8, pos, ch, length);
    // A failed decode also sets length to at least 1, so the loop always advances.
    pos += length;
    if (ok && ch < 0x80) {
      out += static_cast<char>(ch);
      continue;
    }
    const int code = ok ? Cp437FromUnicode(ch) : -1;
    out += code < 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

}  // namespace platform
