// Small run-time routines shared by the framework, the child run and the
// modules: integer conversion, ASCII character tests and letter case, text
// replacement and one variable of the module's own environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Integer conversion: after leading blanks, an optional sign and decimal
// digits within the signed 32-bit range, or a hexadecimal prefix ("0x", "x"
// in either letter case, or "$") and hexadecimal digits that fit in 32 bits,
// taken as a two's-complement pattern. Anything else gives `def`.
std::int32_t StrToIntDef(const std::string& s, std::int32_t def);

std::string IntToStr(std::int64_t value);

// The value of a hexadecimal digit (either letter case), or -1.
int HexDigitValue(char c);

// ASCII character classes and letter case, the same in every locale.
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII letter case only: every position stays where it is.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);

// Equal without regard to ASCII letter case.
bool SameText(std::string_view a, std::string_view b);

// True when `s` begins with `prefix`, letter case included.
bool StartsWith(const std::string& s, const std::string& prefix);

// `s` with every occurrence of `find` replaced, from left to right; the
// replacement is not searched again, and an empty `find` has none.
std::string ReplaceAll(const std::string& s, const std::string& find,
                       const std::string& replacement);

// One variable of the module's own environment through a 4096-byte buffer:
// empty when absent or 4096 characters or longer.
std::string GetEnv(const std::string& name);
