#include "date_time.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sysutils.h"

const char* const MonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ---- reading ------------------------------------------------------------

namespace {

const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Days from 1 January 1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kLen[m - 1];
}

// A cursor over the date text; every read either matches or fails.
class DateScanner {
 public:
  explicit DateScanner(const std::string& text) : text_(text) {}

  bool Literal(const char* lit) {
    std::size_t n = std::char_traits<char>::length(lit);
    if (text_.compare(pos_, n, lit) != 0) return false;
    pos_ += n;
    return true;
  }

  // Exactly `count` decimal digits.
  bool Digits(std::size_t count, int& value) {
    if (pos_ + count > text_.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return true;
  }

  // One of `names` (letter case ignored); its index.
  bool Name(const char* const* names, int count, int& index) {
    for (int i = 0; i < count; ++i) {
      std::size_t n = std::char_traits<char>::length(names[i]);
      if (pos_ + n <= text_.size() && SameText(text_.substr(pos_, n), names[i])) {
        // A longer word that merely starts with the name is no match.
        std::size_t next = pos_ + n;
        if (next < text_.size() && IsAsciiLetter(text_[next])) continue;
        index = i;
        pos_ = next;
        return true;
      }
    }
    return false;
  }

  // "HH:MM:SS".
  bool Time(int& h, int& m, int& s) {
    return Digits(2, h) && Literal(":") && Digits(2, m) && Literal(":") && Digits(2, s);
  }

  bool AtEnd() const { return pos_ == text_.size(); }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
};

struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool ParseRfc1123(const std::string& text, DateParts& p) {
  DateScanner sc(text);
  int wd = 0;
  return sc.Name(kDays, 7, wd) && sc.Literal(", ") && sc.Digits(2, p.day) && sc.Literal(" ") &&
         sc.Name(MonthNames + 1, 12, p.month) && sc.Literal(" ") && sc.Digits(4, p.year) &&
         sc.Literal(" ") && sc.Time(p.hour, p.minute, p.second) && sc.Literal(" GMT") &&
         sc.AtEnd();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
bool ParseRfc850(const std::string& text, DateParts& p) {
  DateScanner sc(text);
  int wd = 0;
  if (!(sc.Name(kLongDays, 7, wd) && sc.Literal(", ") && sc.Digits(2, p.day) &&
        sc.Literal("-") && sc.Name(MonthNames + 1, 12, p.month) && sc.Literal("-") &&
        sc.Digits(2, p.year) && sc.Literal(" ") && sc.Time(p.hour, p.minute, p.second) &&
        sc.Literal(" GMT") && sc.AtEnd())) {
    return false;
  }
  // Two-digit years: 50..99 are 1950..1999, 00..49 are 2000..2049.
  p.year += p.year >= 50 ? 1900 : 2000;
  return true;
}

// "Sun Nov  6 08:49:37 1994" (the day padded with a blank or a zero)
bool ParseAsctime(const std::string& text, DateParts& p) {
  DateScanner sc(text);
  int wd = 0;
  if (!(sc.Name(kDays, 7, wd) && sc.Literal(" ") && sc.Name(MonthNames + 1, 12, p.month) &&
        sc.Literal(" "))) {
    return false;
  }
  if (sc.Literal(" ")) {
    if (!sc.Digits(1, p.day)) return false;
  } else if (!sc.Digits(2, p.day)) {
    return false;
  }
  return sc.Literal(" ") && sc.Time(p.hour, p.minute, p.second) && sc.Literal(" ") &&
         sc.Digits(4, p.year) && sc.AtEnd();
}

}  // namespace

TDateTime ParseHttpDate(const std::string& text) {
  if (text.empty()) return -1;
  DateParts p;
  if (!ParseRfc1123(text, p) && !ParseRfc850(text, p) && !ParseAsctime(text, p)) {
    throw EWebRequestError("Invalid HTTP date");
  }
  ++p.month;  // the scanner gives the month's index
  if (p.year < 1 || p.day < 1 || p.day > DaysInMonth(p.year, p.month) || p.hour > 23 ||
      p.minute > 59 || p.second > 59) {
    throw EWebRequestError("Invalid HTTP date");
  }
  const std::int64_t days = DaysFromCivil(p.year, static_cast<unsigned>(p.month),
                                          static_cast<unsigned>(p.day)) -
                            DaysFromCivil(1899, 12, 30);
  const double time = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
  // Before 30 December 1899 the whole part counts back while the fraction
  // still is the time of day: -1.25 is 29 December 1899, 06:00.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

// ---- writing ------------------------------------------------------------

namespace {

constexpr std::int64_t MSecsPerDay = 86400000;

// Proleptic Gregorian calendar date of a day count from 1 January 1970; valid
// for any count, so years before 1 come out as 0, -1, ... and the month stays
// within 1 to 12.
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

}  // namespace

std::string FormatRequestDate(TDateTime value) {
  // Far beyond any date a request can carry; keeps the millisecond count
  // inside 64 bits.
  constexpr double Limit = 1e11;
  if (std::isnan(value)) value = 0;
  if (value > Limit) value = Limit;
  if (value < -Limit) value = -Limit;

  // The whole days count towards 30 December 1899, the fraction is the time
  // of day whatever the sign (so -1.25 is 29 December 1899, 06:00).
  const std::int64_t total = std::llround(value * static_cast<double>(MSecsPerDay));
  const std::int64_t days = total / MSecsPerDay;
  std::int64_t ms = (total < 0 ? -total : total) % MSecsPerDay;

  std::int64_t year = 0;
  int month = 1, day = 1;
  CivilFromDays(days - 25569, year, month, day);  // 30-Dec-1899 is day -25569

  const int hour = static_cast<int>(ms / 3600000);
  ms %= 3600000;
  const int minute = static_cast<int>(ms / 60000);
  ms %= 60000;
  const int second = static_cast<int>(ms / 1000);

  char date[64];
  std::snprintf(date, sizeof date, "%2.2d-%s-%4.4lld", day, MonthNames[month],
                static_cast<long long>(year));
  char time[16];
  std::snprintf(time, sizeof time, "%2.2d:%2.2d:%2.2d", hour, minute, second);
  return std::string(date) + " " + time;
}
