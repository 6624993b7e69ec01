// Fills gaps of the standard library of Debian's Emscripten (3.1.6, libc++ 13)
// that the program's C++20 relies on. Included before every source of the
// browser build; a newer toolchain has them and skips this.
#pragma once

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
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

}  // namespace std
#endif
