// Fills gaps of the standard library of Debian's Emscripten (3.1.6, libc++ 13)
// that the program's C++20 relies on. Included before every source of the
// browser build; a newer toolchain has them and skips this.
#pragma once

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>) constexpr To
    bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

// A decimal number, as from_chars reads it in its general format (the C locale).
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double parsed = strtod(text.c_str(), &end);
  if (end == text.c_str() || text.find_first_of(" \t\n\v\f\r+") == 0) return {first, errc::invalid_argument};
  if (errno == ERANGE) return {first + (end - text.c_str()), errc::result_out_of_range};
  value = parsed;
  return {first + (end - text.c_str()), errc()};
}

// The shortest text that reads back as the same double, fixed or scientific
// as printf writes them, whichever is shorter (fixed on a tie).
inline to_chars_result to_chars(char* first, char* last, double value) {
  char sci[40];
  for (int precision = 0; precision <= 17; ++precision) {
    snprintf(sci, sizeof sci, "%.*e", precision, value);
    if (strtod(sci, nullptr) == value) break;
  }
  const char* at = sci;
  string sign;
  if (*at == '-') {
    sign = "-";
    ++at;
  }
  string digits;
  while (*at != 'e') {
    if (*at != '.') digits += *at;
    ++at;
  }
  const int exponent = atoi(at + 1);
  const int count = static_cast<int>(digits.size());
  string fixed;
  if (exponent >= count - 1) {
    fixed = digits + string(static_cast<size_t>(exponent - (count - 1)), '0');
  } else if (exponent >= 0) {
    fixed =
        digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
  } else {
    fixed = "0." + string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  const string text = sign + (fixed.size() <= strlen(sci) - sign.size() ? fixed : string(sci + sign.size()));
  if (static_cast<size_t>(last - first) < text.size()) return {last, errc::value_too_large};
  memcpy(first, text.data(), text.size());
  return {first + text.size(), errc()};
}

}  // namespace std
#endif
