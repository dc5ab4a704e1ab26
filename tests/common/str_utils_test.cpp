/*
 * Table tests for ReplaceAll and FormatRequestDate. Dates are serial day numbers, with day 0 as 30
 * December 1899 and the fraction as the time of day, shown as "dd-Mmm-yyyy hh:mm:ss". The cases
 * cover the leap day, rounding to the millisecond, years 1 to 9999, values before 1899, values
 * outside that range and dates produced by ParseHttpDate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cgi/date_time.h"
#include "common/str_utils.h"

namespace {

struct ReplaceCase {
  std::string s, find, replacement, expected;
};

TEST(ReplaceAll, Table) {
  using namespace std::string_literals;
  // Matches are taken left to right and never rescanned, so "aaa" with "aa" gives "b" plus the
  // leftover "a". The ""s literals keep their embedded NULs.
  const ReplaceCase cases[] = {
      {"abc", "", "x", "abc"},                 // an empty Find has no occurrence
      {"", "a", "x", ""},                      // empty S
      {"a/b/c", "/", "\\", "a\\b\\c"},
      {"xaxa", "a", "aa", "xaaxaa"},          // Replacement holding Find: no loop
      {"aaa", "aa", "b", "ba"},                // occurrences never overlap
      {"aaaa", "aa", "b", "bb"},
      {"Abc", "a", "x", "Abc"},                // letter case counts
      {"a;b;;c", ";", "\n", "a\nb\n\nc"},
      {"12,5 Kb", ",", ".", "12.5 Kb"},
      {"a\0b\0"s, "\0"s, "-", "a-b-"},         // NUL is a byte like any other
      {"abc", "abc", "", ""},
      {"abcabc", "bc", "", "aa"},
      {"ab", "abc", "x", "ab"},                // Find longer than S
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.s, c.find, c.replacement), c.expected)
        << "'" << c.s << "' '" << c.find << "' '" << c.replacement << "'";
}

struct DateCase {
  double value;
  std::string expected;
};

TEST(FormatRequestDate, Table) {
  // One second is 1/86400 of a day, so 14:03:09 is 50589 seconds, about 0.5855 of a day.
  const double second = 1.0 / 86400;
  const double ms = second / 1000;
  // 5 July 2003 is day 37807.
  const double t140309 = (14 * 3600 + 3 * 60 + 9) * second;
  // 999.6 ms rounds to 1000 ms and so to the next second, and 86399.9996 s rounds up to the next
  // day. For -1.25 the day is -1, 29 December, and the .25 counts forward as 06:00.
  const DateCase cases[] = {
      {-1, "29-Dec-1899 00:00:00"},
      {0, "30-Dec-1899 00:00:00"},
      {1, "31-Dec-1899 00:00:00"},
      {2, "01-Jan-1900 00:00:00"},
      {37807 + t140309, "05-Jul-2003 14:03:09"},
      {37807 + t140309 + 500 * ms, "05-Jul-2003 14:03:09"},  // milliseconds dropped
      {37807 + t140309 + 999 * ms, "05-Jul-2003 14:03:09"},
      {37807 + t140309 + 999.6 * ms, "05-Jul-2003 14:03:10"},  // rounded to the ms first
      {37807 + 86399.9996 * second, "06-Jul-2003 00:00:00"},
      {36585, "29-Feb-2000 00:00:00"},
      {2958465 + 86399 * second, "31-Dec-9999 23:59:59"},
      {-693593, "01-Jan-0001 00:00:00"},  // the first day a request can give
      // Before 30 December 1899 the fraction is still the time of day.
      {-1.25, "29-Dec-1899 06:00:00"},
      {-18109.5, "01-Jun-1850 12:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRequestDate(c.value), c.expected) << c.value;
}

TEST(FormatRequestDate, IsTwentyCharactersFromYearOneTo9999) {
  // The non-integer step varies both the day and the time of day across the range.
  for (double v = -693593; v < 2958466; v += 7919.37)
    EXPECT_EQ(FormatRequestDate(v).size(), 20u) << v;
}

TEST(FormatRequestDate, ValuesBeforeYearOneStayInTheMonthTable) {
  const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Values before year 1, and ±1e300, need only give at least 20 characters with a real month
  // name. The value -693594 gives the year 0000.
  for (double v : {-693594.0, -693594.5, -1e6, -1e9, -1e300, 1e300}) {
    const std::string text = FormatRequestDate(v);
    ASSERT_GE(text.size(), 20u) << v;
    const std::string month = text.substr(3, 3);
    EXPECT_NE(std::find(months.begin(), months.end(), month), months.end()) << v << " " << text;
  }
  EXPECT_EQ(FormatRequestDate(-693594), "31-Dec-0000 00:00:00");
}

}  // namespace

namespace {

// The request's own dates come back as they were sent, also before 1899.
TEST(FormatRequestDate, OfParsedRequestDates) {
  // These are the three HTTP date forms; the two-digit year "94" becomes 1994.
  const std::pair<const char*, const char*> cases[] = {
      {"Sat, 05 Jul 2003 14:03:09 GMT", "05-Jul-2003 14:03:09"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", "06-Nov-1994 08:49:37"},
      {"Sun Nov  6 08:49:37 1994", "06-Nov-1994 08:49:37"},
      {"Sat, 01 Jun 1850 12:00:00 GMT", "01-Jun-1850 12:00:00"},
      {"Fri, 29 Dec 1899 23:59:59 GMT", "29-Dec-1899 23:59:59"},
      {"Mon, 01 Jan 0001 00:00:01 GMT", "01-Jan-0001 00:00:01"},
      {"Fri, 31 Dec 9999 23:59:59 GMT", "31-Dec-9999 23:59:59"},
  };
  for (const auto& [http, expected] : cases)
    EXPECT_EQ(FormatRequestDate(ParseHttpDate(http)), expected) << http;
  // An empty date string gives the text the table gives for -1.
  EXPECT_EQ(FormatRequestDate(ParseHttpDate("")), "29-Dec-1899 00:00:00");
}

}  // namespace
