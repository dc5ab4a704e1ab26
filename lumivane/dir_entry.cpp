#include "dir_entry.h"

#include <cstdint>

#include "platform/system.h"
#include "cgi/sysutils.h"

namespace {

// Digits of `value` grouped by three with `separator` ("#,##0"); no
// grouping when the locale has no separator.
std::string GroupDigits(std::uint64_t value, char separator) {
  std::string digits = std::to_string(value);
  if (separator == '\0') return digits;
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// Size / unit with two decimals, rounded half up ("#,##0.00"). Worked in
// whole hundredths so that no size, however large, loses a digit.
std::string Hundredths(std::uint64_t size, std::uint64_t unit, char thousands, char decimal) {
  const std::uint64_t whole = size / unit;
  const std::uint64_t rest = size % unit;
  std::uint64_t cents = whole * 100 + (rest * 100 + unit / 2) / unit;
  std::string text = GroupDigits(cents / 100, thousands);
  text += decimal;
  cents %= 100;
  text += static_cast<char>('0' + cents / 10);
  text += static_cast<char>('0' + cents % 10);
  return text;
}

}  // namespace

std::string FormatSize(std::int64_t size, char thousandSeparator, char decimalSeparator) {
  if (size < 1024) {
    // Appended piece by piece: "-" + std::string trips a false -Wrestrict in GCC 12 at -O3.
    std::string text = size < 0 ? "-" : "";
    text += GroupDigits(size < 0 ? 0 - static_cast<std::uint64_t>(size) : static_cast<std::uint64_t>(size),
                        thousandSeparator);
    text += " bytes";
    return text;
  }
  const auto bytes = static_cast<std::uint64_t>(size);
  if (size < 1048576) {
    return ReplaceAll(Hundredths(bytes, 1024, thousandSeparator, decimalSeparator), ",", ".") +
           " Kb";
  }
  return ReplaceAll(Hundredths(bytes, 1048576, thousandSeparator, decimalSeparator), ",", ".") +
         " Mb";
}

std::string FormatSize(std::int64_t size) {
  const platform::NumberFormat format = platform::UserNumberFormat();
  return FormatSize(size, format.thousandSeparator, format.decimalSeparator);
}
