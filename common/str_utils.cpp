#include "str_utils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

std::string ReplaceAll(const std::string& S, const std::string& Find,
                       const std::string& Replacement) {
  if (Find.empty()) return S;
  std::string result;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = S.find(Find, from);
    if (at == std::string::npos) break;
    result.append(S, from, at - from);
    result += Replacement;
    from = at + Find.size();
  }
  result.append(S, from, std::string::npos);
  return result;
}

const char* const MonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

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

std::string FormatRequestDate(TDateTime Value) {
  // Far beyond any date a request can carry; keeps the millisecond count
  // inside 64 bits.
  constexpr double Limit = 1e11;
  if (std::isnan(Value)) Value = 0;
  if (Value > Limit) Value = Limit;
  if (Value < -Limit) Value = -Limit;

  // The whole days count towards 30 December 1899, the fraction is the time
  // of day whatever the sign (so -1.25 is 29 December 1899, 06:00).
  const std::int64_t total = std::llround(Value * static_cast<double>(MSecsPerDay));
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

std::string GetEnv(const std::string& Name) { return platform::GetEnvBuffered(Name); }
