#include "platform/shown_text.h"

#include "platform/pc/unicode.h"

namespace platform {

std::string ShownText(std::string_view text) {
  std::string shown;
  size_t characters = 0;
  size_t pos = 0;
  for (; pos < text.size() && characters < kShownCharacters; ++characters) {
    char32_t ch = 0;
    size_t length = 0;
    const bool valid = DecodeUtf8(text, pos, ch, length);
    // C0 and C1 controls and DEL: the characters a terminal acts on.
    if (!valid || ch < 0x20 || (ch >= 0x7f && ch < 0xa0)) {
      shown += '?';
    } else {
      shown.append(text.substr(pos, length));
    }
    pos += length;
  }
  if (pos < text.size()) shown += "...";
  return shown;
}

}  // namespace platform
