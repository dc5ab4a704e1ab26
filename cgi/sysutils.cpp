/*
 * Implements the shared run-time routines on plain bytes, using the header's ASCII-only tests so
 * results do not depend on the locale. StrToIntDef does the real parsing: after leading blanks it
 * reads either a hexadecimal or a signed decimal number, and any character that does not fit gives
 * def.
 */
#include "sysutils.h"

#include <cstddef>

#include "platform/system.h"

int HexDigitValue(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::int32_t StrToIntDef(const std::string& s, std::int32_t def) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // An empty string, or one made only of blanks, gives def.
  if (i == s.size()) return def;

  // Hexadecimal: "$", "x", "X", "0x" or "0X", then 1 to 8 significant digits.
  std::size_t hexStart = std::string::npos;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    hexStart = i + 1;
  } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hexStart = i + 2;
  }
  if (hexStart != std::string::npos) {
    // A prefix with no digits after it, such as "0x" or "$", gives def.
    if (hexStart == s.size()) return def;
    std::uint64_t value = 0;
    for (std::size_t j = hexStart; j < s.size(); ++j) {
      int d = HexDigitValue(s[j]);
      if (d < 0) return def;
      value = value * 16 + static_cast<std::uint64_t>(d);
      // The check after each digit keeps value from overflowing. Leading zeros add nothing, so
      // "0x00000000FF" is 255.
      if (value > 0xFFFFFFFFull) return def;
    }
    // The 32 bits are a two's-complement pattern: FFFFFFFF is -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size()) return def;
  // The negative limit is one larger because -2147483648 fits in 32 bits: "-2147483648" is
  // accepted, but "2147483648" gives def.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (!IsAsciiDigit(s[i])) return def;
    value = value * 10 + (s[i] - '0');
    if (value > limit) return def;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = AsciiLower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string ReplaceAll(const std::string& s, const std::string& find,
                       const std::string& replacement) {
  if (find.empty()) return s;
  std::string result;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = s.find(find, from);
    if (at == std::string::npos) break;
    result.append(s, from, at - from);
    result += replacement;
    // The search resumes after the match, so "aaa" with find "aa" gets one replacement followed by
    // the remaining "a".
    from = at + find.size();
  }
  result.append(s, from, std::string::npos);
  return result;
}

std::string GetEnv(const std::string& name) { return platform::GetEnvBuffered(name); }
