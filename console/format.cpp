// Number formats: the plain format of printed numbers and the field templates.
// Rounding works on the exact decimal value of the single-precision number, so
// 2.675 (stored as 2.67499995...) rounds down and 12.345 (12.3450003...) up.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "console/console.h"
#include "console/state.h"
#include "runtime/error.h"

namespace console {

namespace {

// A decimal number 0.d1d2d3... x 10^exponent; no leading or trailing zero
// digits, and no digits for zero.
struct Decimal {
  bool negative = false;
  int count = 0;
  int exponent = 0;
  std::array<char, 128> digits{};

  // Digit i counting from the first significant one, zero beyond.
  char At(int i) const { return i >= 0 && i < count ? digits[static_cast<size_t>(i)] : '0'; }
  void Trim() {
    while (count > 0 && digits[static_cast<size_t>(count - 1)] == '0') --count;
    if (count == 0) exponent = 0;
  }
};

// The exact decimal expansion of a float. A float with k bits after the binary
// point has k decimals and at most 8 + 0.7 k significant digits (112 at most),
// so printing that many digits of it is exact.
// The same in integer arithmetic, for the floats whose value m x 2^e (m of 24
// bits) is m x 5^-e / 10^-e or m x 2^e with |e| up to 40: every value the game
// shows. Returns false for the others.
constexpr uint64_t kPowersOfFive[14] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625,
                                        48828125, 244140625, 1220703125};

bool ExactInteger(float value, Decimal& d) {
  int binaryExponent = 0;
  const float fraction = std::frexp(std::fabs(value), &binaryExponent);
  const int e = binaryExponent - 24;
  if (e > 40 || e < -40) return false;
  __extension__ typedef unsigned __int128 Wide;
  Wide n = static_cast<uint32_t>(std::ldexp(fraction, 24));
  int decimals = 0;
  if (e >= 0) {
    n <<= e;
  } else {
    for (int i = 0; i < -e; i += 13) n *= kPowersOfFive[std::min(13, -e - i)];
    decimals = -e;
  }
  // Digits from the low end, 19 at a time in 64-bit arithmetic.
  char reversed[40];
  int length = 0;
  constexpr uint64_t kTen19 = 10000000000000000000ull;
  while (n != 0) {
    uint64_t part = static_cast<uint64_t>(n % kTen19);
    n /= kTen19;
    const int start = length;
    for (; part != 0 || (n != 0 && length - start < 19); part /= 10) reversed[length++] = static_cast<char>('0' + part % 10);
  }
  for (int i = 0; i < length; ++i) d.digits[static_cast<size_t>(i)] = reversed[length - 1 - i];
  d.count = length;
  d.exponent = length - decimals;
  d.Trim();
  return true;
}

Decimal Exact(float value) {
  Decimal d;
  d.negative = std::signbit(value);
  if (value == 0.0f || !std::isfinite(value)) return d;
  if (ExactInteger(value, d)) return d;
  int binaryExponent = 0;
  std::frexp(value, &binaryExponent);
  const int fractionBits = std::max(0, 24 - binaryExponent);
  const int significant = std::min(120, std::max(40, 9 + (7 * fractionBits + 9) / 10));
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, std::fabs(static_cast<double>(value)));
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits[static_cast<size_t>(d.count++)] = *p;
  }
  d.exponent = std::atoi(p + 1) + 1;
  d.Trim();
  return d;
}

// Keeps `keep` significant digits, rounding halves away from zero.
Decimal RoundSignificant(Decimal d, int keep) {
  if (d.count <= keep) return d;
  if (keep < 0) {
    d.count = 0;
    d.Trim();
    return d;
  }
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') --i;
    if (i < 0) {
      d.digits[0] = '1';
      d.count = 1;
      ++d.exponent;
    } else {
      ++d.digits[static_cast<size_t>(i)];
      d.count = i + 1;
    }
  }
  d.Trim();
  return d;
}

void AppendExponent(std::string& out, int exponent) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out += buffer;
}

// A digit field of `width` positions before the point and `places` after it.
std::string FormatDigitField(float value, int width, bool point, int places) {
  const Decimal exact = Exact(value);
  const Decimal rounded = RoundSignificant(exact, exact.exponent + places);
  const bool negative = exact.negative && rounded.count > 0;
  const int integerDigits = std::max(rounded.exponent, 0);
  const int needed = integerDigits + (negative ? 1 : 0);
  std::string out;
  auto appendValue = [&](bool zeroBeforePoint) {
    if (negative) out += '-';
    for (int i = 0; i < integerDigits; ++i) out += rounded.At(i);
    if (integerDigits == 0 && zeroBeforePoint) out += '0';
    if (point) {
      out += '.';
      for (int i = 0; i < places; ++i) out += rounded.At(rounded.exponent + i);
    }
  };
  if (needed <= width) {
    // A zero integer part shows as "0" only where a blank position is left for it.
    const bool zero = integerDigits == 0 && needed < width;
    out.append(static_cast<size_t>(width - needed - (zero ? 1 : 0)), ' ');
    appendValue(zero);
    return out;
  }
  out += '%';
  if (needed - width <= 4) {
    appendValue(false);
    return out;
  }
  // Far too wide: a sign position, the mantissa with width - 1 digits before the
  // point (at least one), the decimals, and the exponent.
  const int lead = std::max(width - 1, 1);
  const Decimal m = RoundSignificant(exact, lead + places);
  out += negative ? '-' : ' ';
  for (int i = 0; i < lead; ++i) out += m.At(i);
  if (point) {
    out += '.';
    for (int i = 0; i < places; ++i) out += m.At(lead + i);
  }
  AppendExponent(out, m.exponent - lead);
  return out;
}

struct Field {
  enum Kind { kDigits, kFirstCharacter } kind = kDigits;
  size_t length = 0;
  int width = 0;
  bool point = false;
  int places = 0;
};

// The field starting at position i of the template, if one does.
std::optional<Field> FieldAt(const std::string& t, size_t i) {
  if (t[i] == '!') return Field{Field::kFirstCharacter, 1};
  if (t[i] != '#') return std::nullopt;
  Field f;
  size_t j = i;
  while (j < t.size() && t[j] == '#') ++j;
  f.width = static_cast<int>(j - i);
  if (j < t.size() && t[j] == '.') {
    f.point = true;
    ++j;
    const size_t k = j;
    while (j < t.size() && t[j] == '#') ++j;
    f.places = static_cast<int>(j - k);
  }
  f.length = j - i;
  return f;
}

std::string FormatField(const Field& f, const Value& value) {
  if (f.kind == Field::kFirstCharacter) {
    const std::string* s = std::get_if<std::string>(&value);
    if (s == nullptr) runtime::Raise(runtime::kTypeMismatch);
    return s->empty() ? " " : s->substr(0, 1);
  }
  const float* number = std::get_if<float>(&value);
  if (number == nullptr) runtime::Raise(runtime::kTypeMismatch);
  return FormatDigitField(*number, f.width, f.point, f.places);
}

}  // namespace

std::string FormatNumber(float value) {
  const Decimal exact = Exact(value);
  std::string out(1, exact.negative && value != 0.0f ? '-' : ' ');
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "NAN " : "INF ";
    return out;
  }
  const Decimal d = RoundSignificant(exact, 7);
  const int n = d.count;
  const int e = d.exponent;
  if (n == 0) {
    out = " 0";
  } else if (e > 7 || n - e > 7) {
    out += d.At(0);
    if (n > 1) out += '.';
    for (int i = 1; i < n; ++i) out += d.At(i);
    AppendExponent(out, e - 1);
  } else {
    for (int i = 0; i < e; ++i) out += d.At(i);  // integer digits, zeros included
    if (n > e) {
      out += '.';
      for (int i = e; i < n; ++i) out += d.At(i);  // a fraction below 1 starts with its zeros
    }
  }
  out += ' ';
  return out;
}

std::string FormatTemplate(const std::string& fieldTemplate, const std::vector<Value>& values) {
  const std::string& t = fieldTemplate;
  bool anyField = false;
  for (size_t i = 0; i < t.size() && !anyField; ++i) anyField = FieldAt(t, i).has_value();
  detail::Require(anyField);

  std::string out;
  size_t pos = 0;
  // Copies literal characters up to the next field or the end of the template.
  auto literals = [&] {
    while (pos < t.size() && !FieldAt(t, pos)) out += t[pos++];
  };
  for (const Value& value : values) {
    literals();
    if (pos == t.size()) {  // more values than fields: the template starts again
      pos = 0;
      literals();
    }
    const Field f = *FieldAt(t, pos);
    out += FormatField(f, value);
    pos += f.length;
    literals();
  }
  return out;
}

}  // namespace console
