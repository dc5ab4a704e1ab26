// Date-time values of the request: reading an HTTP date, and the fixed text
// that a child's environment gets.
#pragma once

#include <stdexcept>
#include <string>

// Raised when a request value cannot be read (a date of unknown form).
class EWebRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Days since 30 December 1899, 00:00; the fraction is the time of day.
using TDateTime = double;

// "Jan" .. "Dec", indexed 1 to 12 (index 0 unused).
extern const char* const MonthNames[13];

// Reads an HTTP date in one of its three forms (RFC 1123, RFC 850, asctime):
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" (years
// 50..99 are 19xx, 00..49 are 20xx), "Sun Nov  6 08:49:37 1994". Names match
// without regard to letter case; nothing may stand before or after the date.
// An empty text gives -1; any other text raises EWebRequestError.
TDateTime ParseHttpDate(const std::string& text);

// "dd-Mon-yyyy hh:mm:ss" of a date-time value.
std::string FormatRequestDate(TDateTime value);
