// ParseHttpDate: empty text gives -1, other text a date or EWebRequestError
// (nothing else); a date read from any of the three forms reads the same
// from each form written anew.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cgi/http_app.h"
#include "fuzz_check.h"

namespace {

const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const Days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

struct Civil {
  long long year;
  int month, day, weekday, hour, minute, second;
};

// Days since 30 December 1899 to a proleptic Gregorian date.
Civil FromDateTime(double value) {
  // The time of day comes from the absolute fraction, so a negative value (before 1899) still
  // gives a positive hour, minute and second.
  const double whole = std::trunc(value);
  const long long days = static_cast<long long>(whole);
  const long long seconds = std::llround(std::fabs(value - whole) * 86400.0);
  Civil c{};
  c.hour = static_cast<int>(seconds / 3600);
  c.minute = static_cast<int>(seconds / 60 % 60);
  c.second = static_cast<int>(seconds % 60);
  // Worked example: value 25569 gives z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, so day
  // 1, month 1, year 1970; the weekday is (25569 + 6) % 7 = 4, Thursday.
  const long long z = days - 25569 + 719468;  // days since 1 March 0000
  // Subtracting 146096 first makes the division round down for negative z, so each era spans
  // exactly 400 years.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2);
  // 30 December 1899 was a Saturday.
  c.weekday = static_cast<int>(((days + 6) % 7 + 7) % 7);
  return c;
}

// Turns a throw on a date written anew into a failed check; the return after it is reached only if
// the check does not stop the run.
double Parse(const std::string& text) {
  try {
    return ParseHttpDate(text);
  } catch (const EWebRequestError&) {
    FUZZ_CHECK(!"a date written anew does not read");
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  // Only EWebRequestError is caught here; any other exception leaves the function.
  try {
    value = ParseHttpDate(text);
  } catch (const EWebRequestError&) {
    FUZZ_CHECK(!text.empty());
    return 0;
  }
  if (text.empty()) {
    FUZZ_CHECK(value == -1);
    return 0;
  }
  FUZZ_CHECK(std::isfinite(value));

  // Weekday, month and year index Days, LongDays and Months below, so the range checks come first.
  const Civil c = FromDateTime(value);
  FUZZ_CHECK(c.year >= 1 && c.year <= 9999);
  FUZZ_CHECK(c.hour <= 23);
  char buf[64];
  // The date is written again in the comma form with a four-digit year and must read back to the
  // same value.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04lld %02d:%02d:%02d GMT", Days[c.weekday], c.day,
                Months[c.month - 1], c.year, c.hour, c.minute, c.second);
  FUZZ_CHECK(Parse(buf) == value);
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %04lld", Days[c.weekday],
                Months[c.month - 1], c.day, c.hour, c.minute, c.second, c.year);
  FUZZ_CHECK(Parse(buf) == value);
  // The two-digit-year form is tried only for 1950 to 2049; c.year % 100 drops the century.
  if (c.year >= 1950 && c.year <= 2049) {
    std::snprintf(buf, sizeof buf, "%s, %02d-%s-%02lld %02d:%02d:%02d GMT", LongDays[c.weekday],
                  c.day, Months[c.month - 1], c.year % 100, c.hour, c.minute, c.second);
    FUZZ_CHECK(Parse(buf) == value);
  }
  return 0;
}
