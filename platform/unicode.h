// Text coming into the machine (typed characters, key scripts) as code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The code page 437 code (1 to 255) showing this Unicode character, or -1 when
// the code page has none. ASCII maps to itself; U+0000 has no code.
int Cp437FromUnicode(char32_t ch);

// Decodes one UTF-8 character at text[pos]: stores it and its length in bytes.
// False on a malformed, overlong or surrogate sequence (length then covers the
// bad bytes seen, at least 1).
bool DecodeUtf8(std::string_view text, size_t pos, char32_t& ch, size_t& length);

}  // namespace platform
