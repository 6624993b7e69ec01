// Field templates and the plain number format: any template and values either
// format or fail with error 5 or 13. Input: a template, a zero byte, then values
// (4 bytes: a float; or 0xFF and a length-prefixed string).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "runtime/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (!zero) zero = end;
  const std::string fieldTemplate(reinterpret_cast<const char*>(data), static_cast<size_t>(zero - data));
  std::vector<console::Value> values;
  const uint8_t* p = zero == end ? end : zero + 1;
  while (p < end && values.size() < 16) {
    if (*p == 0xFF && p + 1 < end) {
      const size_t n = std::min<size_t>(p[1], static_cast<size_t>(end - p - 2));
      values.emplace_back(std::string(reinterpret_cast<const char*>(p + 2), n));
      p += 2 + n;
    } else if (end - p >= 4) {
      float v;
      std::memcpy(&v, p, 4);
      if (!std::isfinite(v)) v = 0;
      values.emplace_back(v);
      (void)console::FormatNumber(v);
      p += 4;
    } else {
      break;
    }
  }
  if (values.empty()) values.emplace_back(0.0f);
  try {
    (void)console::FormatTemplate(fieldTemplate, values);
  } catch (const runtime::Error& e) {
    if (e.number() != runtime::kIllegalFunctionCall && e.number() != runtime::kTypeMismatch) __builtin_trap();
  }
  return 0;
}
