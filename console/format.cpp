// Number formats: the plain format of printed numbers and the field templates.
// Rounding works on the exact decimal value of the single-precision number, so
// 2.675 (stored as 2.67499995...) rounds down and 12.345 (12.3450003...) up.
// Text is appended to a caller's string, so the screen can format into one
// buffer it keeps instead of allocating a string per number.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/console_state.h"
#include "runtime/error.h"

namespace console {

namespace {

// A decimal number 0.d1d2d3... x 10^exponent; no leading or trailing zero
// digits, and no digits for zero. Only the first `count` digits are set.
struct Decimal {
  bool negative = false;
  int count = 0;
  int exponent = 0;
  std::array<char, 128> digits;

  // Digit i counting from the first significant one, zero beyond.
  char At(int i) const { return i >= 0 && i < count ? digits[static_cast<size_t>(i)] : '0'; }
  void Trim() {
    while (count > 0 && digits[static_cast<size_t>(count - 1)] == '0') --count;
    if (count == 0) exponent = 0;
  }
};

// 5^k for k up to 27, the last below 2^64.
// clang-format off
constexpr uint64_t kPowersOfFive[28] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625, 48828125,
                                        244140625, 1220703125, 6103515625, 30517578125, 152587890625, 762939453125,
                                        3814697265625, 19073486328125, 95367431640625, 476837158203125,
                                        2384185791015625, 11920928955078125, 59604644775390625, 298023223876953125,
                                        1490116119384765625, 7450580596923828125};
// clang-format on

// Writes the decimal digits of n (not zero) into d, the last `decimals` of them
// after the point.
void SetDigits(uint64_t n, int decimals, Decimal& d) {
  char reversed[20];
  int length = 0;
  for (; n != 0; n /= 10) reversed[length++] = static_cast<char>('0' + n % 10);
  for (int i = 0; i < length; ++i) d.digits[static_cast<size_t>(i)] = reversed[length - 1 - i];
  d.count = length;
  d.exponent = length - decimals;
  d.Trim();
}

// 5^k for k up to 40 in base 10^9, lowest limb first.
constexpr uint32_t kBillion = 1000000000;
struct Billions {
  std::array<uint32_t, 4> limb{};
  int count = 1;
};
constexpr std::array<Billions, 41> MakeFivePowers() {
  std::array<Billions, 41> powers{};
  powers[0].limb[0] = 1;
  for (size_t k = 1; k < powers.size(); ++k) {
    Billions p = powers[k - 1];
    uint64_t carry = 0;
    for (int i = 0; i < p.count; ++i) {
      const uint64_t t = uint64_t{p.limb[static_cast<size_t>(i)]} * 5 + carry;
      p.limb[static_cast<size_t>(i)] = static_cast<uint32_t>(t % kBillion);
      carry = t / kBillion;
    }
    if (carry != 0) p.limb[static_cast<size_t>(p.count++)] = static_cast<uint32_t>(carry);
    powers[k] = p;
  }
  return powers;
}
constexpr std::array<Billions, 41> kFivePowers = MakeFivePowers();

// The digits of m x 5^k (m of 24 bits, k up to 40) with k of them after the
// point: m x 2^-k is m x 5^k / 10^k. Multiplied out in base 10^9.
void SetDigitsOfFivePower(uint32_t m, int k, Decimal& d) {
  const Billions& five = kFivePowers[static_cast<size_t>(k)];
  std::array<uint32_t, 5> product{};
  int count = 0;
  uint64_t carry = 0;
  for (; count < five.count; ++count) {
    const uint64_t t = uint64_t{five.limb[static_cast<size_t>(count)]} * m + carry;
    product[static_cast<size_t>(count)] = static_cast<uint32_t>(t % kBillion);
    carry = t / kBillion;
  }
  for (; carry != 0; carry /= kBillion) {
    product[static_cast<size_t>(count++)] = static_cast<uint32_t>(carry % kBillion);
  }
  // The top limb without its leading zeros, then nine digits for each below it.
  char top[10];
  int topLength = 0;
  for (uint32_t t = product[static_cast<size_t>(count - 1)]; t != 0; t /= 10) {
    top[topLength++] = static_cast<char>('0' + t % 10);
  }
  int length = 0;
  while (topLength > 0) d.digits[static_cast<size_t>(length++)] = top[--topLength];
  for (int i = count - 2; i >= 0; --i) {
    uint32_t t = product[static_cast<size_t>(i)];
    for (int j = 8; j >= 0; --j, t /= 10) d.digits[static_cast<size_t>(length + j)] = static_cast<char>('0' + t % 10);
    length += 9;
  }
  d.count = length;
  d.exponent = length - k;
  d.Trim();
}

// The exact decimal expansion of a float in integer arithmetic, for the floats
// whose value m x 2^e (m odd, of 24 bits at most) is m x 5^-e / 10^-e or m x 2^e
// with |e| up to 40: every value the game shows. Returns false for the others.
bool ExactInteger(float value, Decimal& d) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0) return false;  // zero or below the normal range
  // value = m x 2^e; the trailing zero bits of m move into e.
  uint32_t m = (bits & 0x7FFFFF) | 0x800000;
  const int e = biased - 150;
  if (e > 40 || e < -40) return false;
  const int shift = std::countr_zero(m);
  m >>= shift;
  const int reduced = e + shift;
  if (reduced >= 0) {
    if (std::bit_width(m) + reduced <= 64) {
      SetDigits(static_cast<uint64_t>(m) << reduced, 0, d);
      return true;
    }
  } else if (-reduced < 28 && m <= UINT64_MAX / kPowersOfFive[-reduced]) {
    SetDigits(m * kPowersOfFive[-reduced], -reduced, d);
    return true;
  }
  if (reduced < 0) {
    SetDigitsOfFivePower(m, -reduced, d);
    return true;
  }
  // A whole number of 65 bits or more, m x 2^reduced.
  __extension__ typedef unsigned __int128 Wide;
  Wide n = m;
  n <<= reduced;
  // Digits from the low end, 19 at a time in 64-bit arithmetic.
  char reversed[40];
  int length = 0;
  constexpr uint64_t kTen19 = 10000000000000000000ull;
  while (n != 0) {
    uint64_t part = static_cast<uint64_t>(n % kTen19);
    n /= kTen19;
    const int start = length;
    for (; part != 0 || (n != 0 && length - start < 19); part /= 10) {
      reversed[length++] = static_cast<char>('0' + part % 10);
    }
  }
  for (int i = 0; i < length; ++i) d.digits[static_cast<size_t>(i)] = reversed[length - 1 - i];
  d.count = length;
  d.exponent = length;
  d.Trim();
  return true;
}

// The exact decimal expansion of a float. A float with k bits after the binary
// point has k decimals and at most 8 + 0.7 k significant digits (112 at most),
// so printing that many digits of it is exact.
void Exact(float value, Decimal& d) {
  d.negative = std::signbit(value);
  d.count = 0;
  d.exponent = 0;
  if (value == 0.0f || !std::isfinite(value)) return;
  if (ExactInteger(value, d)) return;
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
}

// Keeps `keep` significant digits, rounding halves away from zero.
void RoundSignificant(Decimal& d, int keep) {
  if (d.count <= keep) return;
  if (keep < 0) {
    d.count = 0;
    d.Trim();
    return;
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
}

void AppendExponent(std::string& out, int exponent) {
  const int magnitude = std::abs(exponent);
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  if (magnitude >= 100) out += static_cast<char>('0' + magnitude / 100);
  out += static_cast<char>('0' + magnitude / 10 % 10);
  out += static_cast<char>('0' + magnitude % 10);
}

// Digits first .. last - 1 of d, zeros beyond its digits.
void AppendDigits(std::string& out, const Decimal& d, int first, int last) {
  int i = first;
  const int lead = std::min(last, 0);  // positions before the first digit
  if (i < lead) {
    out.append(static_cast<size_t>(lead - i), '0');
    i = lead;
  }
  const int digitsEnd = std::min(last, d.count);
  if (i < digitsEnd) {
    out.append(d.digits.data() + i, static_cast<size_t>(digitsEnd - i));
    i = digitsEnd;
  }
  if (i < last) out.append(static_cast<size_t>(last - i), '0');
}

constexpr uint64_t kPowersOfTen[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// |value| x 10^places rounded half away from zero, where 64-bit arithmetic does
// it exactly: value is m x 2^e, so this is m x 10^places shifted by e.
bool ScaledToPlaces(float value, int places, uint64_t& scaled) {
  if (places > 9) return false;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0xFF) return false;  // not a number, or infinite
  if (biased == 0) {
    scaled = 0;
    return (bits & 0x7FFFFF) == 0;  // zero; the smallest floats take the long way
  }
  const uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  const int e = biased - 150;
  const uint64_t n = m * kPowersOfTen[places];  // below 2^54
  if (e >= 0) {
    if (std::bit_width(n) + e > 63) return false;
    scaled = n << e;
    return true;
  }
  if (-e > 62) return false;
  scaled = (n + (uint64_t{1} << (-e - 1))) >> -e;
  return true;
}

// A digit field of `width` positions before the point and `places` after it.
void AppendDigitField(std::string& out, float value, int width, bool point, int places) {
  // The value rounded to the field's places, as a decimal.
  Decimal rounded;
  uint64_t scaled = 0;
  if (ScaledToPlaces(value, places, scaled)) {
    rounded.negative = std::signbit(value);
    if (scaled != 0) SetDigits(scaled, places, rounded);
  } else {
    Exact(value, rounded);
    RoundSignificant(rounded, rounded.exponent + places);
  }
  const bool exactNegative = rounded.negative;
  const bool negative = exactNegative && rounded.count > 0;
  const int integerDigits = std::max(rounded.exponent, 0);
  const int needed = integerDigits + (negative ? 1 : 0);
  auto appendValue = [&](bool zeroBeforePoint) {
    if (negative) out += '-';
    AppendDigits(out, rounded, 0, integerDigits);
    if (integerDigits == 0 && zeroBeforePoint) out += '0';
    if (point) {
      out += '.';
      AppendDigits(out, rounded, rounded.exponent, rounded.exponent + places);
    }
  };
  if (needed <= width) {
    // A zero integer part shows as "0" only where a blank position is left for it.
    const bool zero = integerDigits == 0 && needed < width;
    out.append(static_cast<size_t>(width - needed - (zero ? 1 : 0)), ' ');
    appendValue(zero);
    return;
  }
  out += '%';
  if (needed - width <= 4) {
    appendValue(false);
    return;
  }
  // Far too wide: a sign position, the mantissa with width - 1 digits before the
  // point (at least one), the decimals, and the exponent.
  const int lead = std::max(width - 1, 1);
  Decimal m;
  Exact(value, m);
  RoundSignificant(m, lead + places);
  out += negative ? '-' : ' ';
  AppendDigits(out, m, 0, lead);
  if (point) {
    out += '.';
    AppendDigits(out, m, lead, lead + places);
  }
  AppendExponent(out, m.exponent - lead);
}

struct Field {
  enum Kind { kDigits, kFirstCharacter } kind = kDigits;
  size_t length = 0;
  int width = 0;
  bool point = false;
  int places = 0;
};

// The field starting at position i of the template, which starts one.
Field FieldAt(const std::string& t, size_t i) {
  if (t[i] == '!') return Field{Field::kFirstCharacter, 1};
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

void AppendField(std::string& out, const Field& f, const Value& value) {
  if (f.kind == Field::kFirstCharacter) {
    const std::string* s = std::get_if<std::string>(&value);
    if (s == nullptr) runtime::Raise(runtime::kTypeMismatch);
    out += s->empty() ? ' ' : (*s)[0];
    return;
  }
  const float* number = std::get_if<float>(&value);
  if (number == nullptr) runtime::Raise(runtime::kTypeMismatch);
  AppendDigitField(out, *number, f.width, f.point, f.places);
}

}  // namespace

namespace detail {

void AppendNumber(std::string& out, float value) {
  Decimal d;
  Exact(value, d);
  out += d.negative && value != 0.0f ? '-' : ' ';
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "NAN " : "INF ";
    return;
  }
  RoundSignificant(d, 7);
  const int n = d.count;
  const int e = d.exponent;
  if (n == 0) {
    out.back() = ' ';
    out += '0';
  } else if (e > 7 || n - e > 7) {
    out += d.At(0);
    if (n > 1) out += '.';
    AppendDigits(out, d, 1, n);
    AppendExponent(out, e - 1);
  } else {
    AppendDigits(out, d, 0, e);  // integer digits, zeros included
    if (n > e) {
      out += '.';
      AppendDigits(out, d, e, n);  // a fraction below 1 starts with its zeros
    }
  }
  out += ' ';
}

void AppendTemplate(std::string& out, const std::string& fieldTemplate, const Value* values, size_t count) {
  const std::string& t = fieldTemplate;
  const char* begin = t.data();
  const char* end = begin + t.size();
  Require(FindEither(begin, end, '#', '!') != end);

  size_t pos = 0;
  // Copies literal characters up to the next field or the end of the template.
  auto literals = [&] {
    const size_t start = pos;
    pos = static_cast<size_t>(FindEither(begin + pos, end, '#', '!') - begin);
    out.append(begin + start, pos - start);
  };
  for (size_t v = 0; v < count; ++v) {
    literals();
    if (pos == t.size()) {  // more values than fields: the template starts again
      pos = 0;
      literals();
    }
    const Field f = FieldAt(t, pos);
    AppendField(out, f, values[v]);
    pos += f.length;
    literals();
  }
}

}  // namespace detail

std::string FormatNumber(float value) {
  std::string out;
  detail::AppendNumber(out, value);
  return out;
}

std::string FormatTemplate(const std::string& fieldTemplate, const std::vector<Value>& values) {
  std::string out;
  detail::AppendTemplate(out, fieldTemplate, values.data(), values.size());
  return out;
}

}  // namespace console
