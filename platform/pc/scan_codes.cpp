#include "platform/pc/scan_codes.h"

#include <cstring>

namespace platform {

namespace {

struct Scans {
  int plain, shift, ctrl, alt;  // 0 where the PC has none
};

// clang-format off
// In the order of ExtendedKey.
constexpr Scans kExtended[] = {
    {72, 72, 141, 152},  {80, 80, 145, 160},  {75, 75, 115, 155},  {77, 77, 116, 157},  // arrows
    {71, 71, 119, 151},  {79, 79, 117, 159},  {73, 73, 132, 153},  {81, 81, 118, 161},  // Home End PgUp PgDn
    {82, 82, 146, 162},  {83, 83, 147, 163},                                            // Ins Del
    {59, 84, 94, 104},   {60, 85, 95, 105},   {61, 86, 96, 106},   {62, 87, 97, 107},   // F1-F4
    {63, 88, 98, 108},   {64, 89, 99, 109},   {65, 90, 100, 110},  {66, 91, 101, 111},  // F5-F8
    {67, 92, 102, 112},  {68, 93, 103, 113},  {133, 135, 137, 139}, {134, 136, 138, 140},  // F9-F12
};
// clang-format on

// The letters in the order of their scan codes, from 16; 0 for the keys between.
constexpr char kLetters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";

int AltScan(char place) {
  if (place >= 'A' && place <= 'Z') {
    const void* at = std::memchr(kLetters, place, sizeof kLetters - 1);
    return 16 + static_cast<int>(static_cast<const char*>(at) - kLetters);
  }
  if (place >= '1' && place <= '9') return 120 + (place - '1');
  switch (place) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '\b': return 14;
    case '\t': return 165;
    case '\x1b': return 1;
    default: return 0;
  }
}

}  // namespace

std::string ExtendedKeystroke(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

std::string ExtendedKeystroke(ExtendedKey key, bool shift, bool ctrl, bool alt) {
  const Scans& s = kExtended[static_cast<int>(key)];
  const int scan = alt ? s.alt : ctrl ? s.ctrl : shift ? s.shift : s.plain;
  return scan ? ExtendedKeystroke(scan) : std::string();
}

std::string AltKeystroke(char place) {
  const int scan = AltScan(place);
  return scan ? ExtendedKeystroke(scan) : std::string();
}

}  // namespace platform
