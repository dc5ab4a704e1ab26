// Reading the request's HTTP dates and writing a date-time value as a
// child's environment gets it.
#include "cgi/date_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// 06 Nov 1994 is day 34644 after 30 Dec 1899; 08:49:37 is 31777 s of 86400.
const double kNov6 = 34644 + 31777 / 86400.0;

// The four shapes accepted are: the comma form with a four-digit year, the dashed form with a full
// weekday and a two-digit year, and the form with the year last, whose day is either blank-padded
// or zero-padded. Each shape gives the same day count plus day fraction.
TEST(ParseHttpDate, TheThreeForms) {
  EXPECT_DOUBLE_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), kNov6);
  EXPECT_DOUBLE_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), kNov6);
  EXPECT_DOUBLE_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), kNov6);
  EXPECT_DOUBLE_EQ(ParseHttpDate("Sun Nov 06 08:49:37 1994"), kNov6);
}

// Day 0 is 30 Dec 1899, so noon on 1 Jan 1900 is day 2 plus half a day, 2.5.
TEST(ParseHttpDate, CalendarPoints) {
  EXPECT_DOUBLE_EQ(ParseHttpDate("Sat, 30 Dec 1899 00:00:00 GMT"), 0.0);
  EXPECT_DOUBLE_EQ(ParseHttpDate("Mon, 01 Jan 1900 12:00:00 GMT"), 2.5);
  // 2000 is divisible by 400 and so has 29 February. 1900 has no such day and appears among the
  // rejected texts.
  EXPECT_DOUBLE_EQ(ParseHttpDate("Tue, 29 Feb 2000 00:00:00 GMT"), 36585.0);
  EXPECT_DOUBLE_EQ(ParseHttpDate("Thu, 29 Feb 1996 00:00:00 GMT"), 35124.0);
  // 31 Dec 9999 is the highest day these tests give, 2958465.
  EXPECT_DOUBLE_EQ(ParseHttpDate("Fri, 31 Dec 9999 00:00:00 GMT"), 2958465.0);
  // Before the epoch the fraction is still the time of day.
  EXPECT_DOUBLE_EQ(ParseHttpDate("Fri, 29 Dec 1899 06:00:00 GMT"), -1.25);
  // 1 Jan of year 1 is day -693593. Year 0000 is rejected below.
  EXPECT_DOUBLE_EQ(ParseHttpDate("Mon, 01 Jan 0001 00:00:00 GMT"), -693593.0);
  // Two-digit years of the second form: 50..99 and 00..49.
  EXPECT_DOUBLE_EQ(ParseHttpDate("Sunday, 01-Jan-50 00:00:00 GMT"), 18264.0);
  // "00" falls in 00..49 and so is read as 2000, giving 36526. The "50" above is read as 1950,
  // giving 18264.
  EXPECT_DOUBLE_EQ(ParseHttpDate("Saturday, 01-Jan-00 00:00:00 GMT"), 36526.0);
}

// An empty text raises nothing and gives -1.0. FormatRequestDate prints that value as 29-Dec-1899
// 00:00:00.
TEST(ParseHttpDate, EmptyIsMinusOne) { EXPECT_EQ(ParseHttpDate(""), -1.0); }

TEST(ParseHttpDate, OtherTextRaises) {
  // Each text breaks one rule of the accepted shapes: the zone, surrounding blanks, field widths,
  // mixed shapes, days past the month's end, or an hour of 24 or a minute or second of 60.
  const char* bad[] = {
      "yesterday",
      " ",
      "Sun, 06 Nov 1994 08:49:37",           // no zone
      "Sun, 06 Nov 1994 08:49:37 GMT ",      // trailing blank
      " Sun, 06 Nov 1994 08:49:37 GMT",      // leading blank
      "Sun, 06 Nov 1994 08:49:37 UTC",
      "Sun, 6 Nov 1994 08:49:37 GMT",
      "Sun, 06 Nov 94 08:49:37 GMT",
      "Sun, 06 Foo 1994 08:49:37 GMT",
      "Xyz, 06 Nov 1994 08:49:37 GMT",
      "Sun, 31 Nov 1994 08:49:37 GMT",       // no such day
      "Sun, 31 Apr 1994 00:00:00 GMT",
      "Friday, 31-Jun-94 00:00:00 GMT",
      "Sat Sep 31 00:00:00 1994",
      "Tue, 29 Feb 1994 00:00:00 GMT",       // no leap year
      "Mon, 29 Feb 1900 00:00:00 GMT",       // 1900 is no leap year
      "Sun, 00 Nov 1994 08:49:37 GMT",
      "Sun, 06 Nov 1994 24:00:00 GMT",
      "Sun, 06 Nov 1994 08:60:00 GMT",
      "Sun, 06 Nov 1994 08:49:60 GMT",
      "Sun, 06 Nov 0000 08:49:37 GMT",
      "Sun, 06 Nov 1994 8:49:37 GMT",
      "Sunday, 06-Nov-1994 08:49:37 GMT",
      "Sun, 06-Nov-94 08:49:37 GMT",
      "Sun Nov 6 08:49:37 1994",
      "Sun Nov  6 08:49:37 1994 GMT",
      "1994-11-06T08:49:37Z",
  };
  for (const char* text : bad) {
    // The streamed text names which input failed, since one loop covers every case.
    EXPECT_THROW(ParseHttpDate(text), EWebRequestError) << "text: \"" << text << "\"";
  }
}

// A day count and the exact text FormatRequestDate must give for it.
struct DateCase {
  double value;
  std::string expected;
};

TEST(FormatRequestDate, Table) {
  // One second as a fraction of a day. The ms below is a thousandth of that.
  const double second = 1.0 / 86400;
  const double ms = second / 1000;
  // 5 July 2003 is day 37807.
  const double t140309 = (14 * 3600 + 3 * 60 + 9) * second;
  // The value is first rounded to the millisecond and then cut to whole seconds. So 999.6 ms
  // rounds to 1000 ms and carries into 14:03:10, and 86399.9996 s carries into the next day. For a
  // negative value the whole part picks the day and the fraction gives the time: -1.25 is 29 Dec
  // at a quarter day, 06:00.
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
  // Streaming the value shows which row failed.
  for (const auto& c : cases) EXPECT_EQ(FormatRequestDate(c.value), c.expected) << c.value;
}

TEST(FormatRequestDate, IsTwentyCharactersFromYearOneTo9999) {
  // A step of 7919.37 days changes both the date and the time across years 1 to 9999. Every text
  // must be "DD-Mon-YYYY HH:MM:SS", 20 characters.
  for (double v = -693593; v < 2958466; v += 7919.37)
    EXPECT_EQ(FormatRequestDate(v).size(), 20u) << v;
}

// Below year 1, or at extreme magnitudes, the text may be longer than 20 characters. Even so, the
// month field after "DD-" must still be one of the twelve names.
TEST(FormatRequestDate, ValuesBeforeYearOneStayInTheMonthTable) {
  const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (double v : {-693594.0, -693594.5, -1e6, -1e9, -1e300, 1e300}) {
    const std::string text = FormatRequestDate(v);
    ASSERT_GE(text.size(), 20u) << v;
    // Characters 3 to 5 are the month after "DD-".
    const std::string month = text.substr(3, 3);
    EXPECT_NE(std::find(months.begin(), months.end(), month), months.end()) << v << " " << text;
  }
  // The day before year 1 prints with year 0000.
  EXPECT_EQ(FormatRequestDate(-693594), "31-Dec-0000 00:00:00");
}

// The request's own dates come back as they were sent, also before 1899.
TEST(FormatRequestDate, OfParsedRequestDates) {
  // Each HTTP date and the text that parsing then formatting must give back, to the second. The
  // two-digit 94 comes back as 1994.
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
  // The empty date's -1.0 prints as the day before day 0.
  EXPECT_EQ(FormatRequestDate(ParseHttpDate("")), "29-Dec-1899 00:00:00");
}

}  // namespace
