// Text coming into the machine (typed characters, key scripts) as code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace platform
