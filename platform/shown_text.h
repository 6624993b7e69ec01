// Text read from a file, made fit for a message on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The most characters of file text a message shows.
inline constexpr size_t kShownCharacters = 40;

// `text` as a message shows it: its first kShownCharacters characters, with
// "..." after them when there were more, and every control character (and each
// byte that is not part of valid UTF-8) as '?', so that nothing in a file can
// move the cursor, ring or recolour a terminal, nor fill it.
std::string ShownText(std::string_view text);

}  // namespace platform
