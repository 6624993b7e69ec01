// Number formats: the plain format of printed numbers and the field templates.
// Rounding works on the exact decimal value of the single-precision number, so
// 2.675 (stored as 2.67499995...) rounds down and 12.345 (12.3450003...) up.
#include <algorithm>
#include <cmath>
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
  std::string digits;
  int exponent = 0;
};

// The exact decimal expansion of a float (every float has at most 112 significant digits).
Decimal Exact(float value) {
  Decimal d;
  d.negative = std::signbit(value);
  if (value == 0.0f) return d;
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%.150e", std::fabs(static_cast<double>(value)));
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits += *p;
  }
  d.exponent = std::atoi(p + 1) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps `keep` significant digits, rounding halves away from zero.
Decimal RoundSignificant(Decimal d, int keep) {
  if (static_cast<int>(d.digits.size()) <= keep) return d;
  if (keep < 0) return Decimal{d.negative, "", 0};
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    for (; i >= 0 && d.digits[static_cast<size_t>(i)] == '9'; --i) d.digits.pop_back();
    if (i < 0) {
      d.digits = "1";
      ++d.exponent;
    } else {
      ++d.digits[static_cast<size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
  return d;
}

// Digit i of the number counting from its first significant digit, zero beyond.
char DigitAt(const Decimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
}

std::string ExponentSuffix(int exponent) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return buffer;
}

// The integer digits of a number ("" when its integer part is 0) and its first
// `places` decimals.
std::string IntegerDigits(const Decimal& d) {
  std::string out;
  for (int i = 0; i < d.exponent; ++i) out += DigitAt(d, i);
  return out;
}

std::string Decimals(const Decimal& d, int places) {
  std::string out;
  for (int i = 0; i < places; ++i) out += DigitAt(d, d.exponent + i);
  return out;
}

// A digit field of `width` positions before the point and `places` after it.
std::string FormatDigitField(float value, int width, bool point, int places) {
  const Decimal exact = Exact(value);
  const Decimal rounded = RoundSignificant(exact, exact.exponent + places);
  const bool negative = exact.negative && !rounded.digits.empty();
  std::string integer = IntegerDigits(rounded);
  const std::string fraction = point ? "." + Decimals(rounded, places) : "";
  const int needed = static_cast<int>(integer.size()) + (negative ? 1 : 0);
  if (needed <= width) {
    int blanks = width - needed;
    if (integer.empty() && blanks > 0) {
      integer = "0";
      --blanks;
    }
    return std::string(static_cast<size_t>(blanks), ' ') + (negative ? "-" : "") + integer + fraction;
  }
  if (needed - width <= 4) return "%" + std::string(negative ? "-" : "") + integer + fraction;
  // Far too wide: a sign position, the mantissa with width - 1 digits before the
  // point (at least one), the decimals, and the exponent.
  const int lead = std::max(width - 1, 1);
  const Decimal m = RoundSignificant(exact, lead + places);
  std::string out = std::string("%") + (negative ? "-" : " ");
  for (int i = 0; i < lead; ++i) out += DigitAt(m, i);
  if (point) {
    out += '.';
    for (int i = 0; i < places; ++i) out += DigitAt(m, lead + i);
  }
  return out + ExponentSuffix(m.exponent - lead);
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
  const std::string sign = exact.negative && value != 0.0f ? "-" : " ";
  if (!std::isfinite(value)) return sign + (std::isnan(value) ? "NAN " : "INF ");
  const Decimal d = RoundSignificant(exact, 7);
  if (d.digits.empty()) return " 0 ";
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  std::string body;
  if (e > 7 || n - e > 7) {
    body = d.digits.substr(0, 1);
    if (n > 1) body += "." + d.digits.substr(1);
    body += ExponentSuffix(e - 1);
  } else if (e <= 0) {
    body = "." + std::string(static_cast<size_t>(-e), '0') + d.digits;
  } else if (n <= e) {
    body = d.digits + std::string(static_cast<size_t>(e - n), '0');
  } else {
    body = d.digits.substr(0, static_cast<size_t>(e)) + "." + d.digits.substr(static_cast<size_t>(e));
  }
  return sign + body + " ";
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
