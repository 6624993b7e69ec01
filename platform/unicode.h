// Code page 437 and Unicode: text coming into the machine (typed characters,
// key scripts, the program's own texts) as code page 437, and the screen and the
// printer's pages going out as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The code page 437 code typing this Unicode character: printable ASCII as
// itself, 128 to 255 by the code page, or -1. The symbols the code page draws
// for control codes give -1: those codes are keys, not text.
int Cp437FromUnicode(char32_t ch);

// Decodes one UTF-8 character at text[pos]: stores it and its length in bytes.
// False on a malformed, overlong or surrogate sequence (length then covers the
// bad bytes seen, at least 1).
bool DecodeUtf8(std::string_view text, size_t pos, char32_t& ch, size_t& length);

// One character as UTF-8.
std::string EncodeUtf8(char32_t ch);

// One code page 437 character as UTF-8: the character it shows (0 shows a blank).
const std::string& Cp437ToUtf8(uint8_t ch);

// UTF-8 text as code page 437 bytes: ASCII, control codes included, as itself,
// other characters by the code page; "?" for one the code page lacks and for
// each malformed sequence.
std::string Cp437FromUtf8(std::string_view utf8);

}  // namespace platform
