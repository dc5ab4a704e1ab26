/*
 * Gathers the CGI framework in one unit: HTTP date parsing, form decoding, the request and the
 * response. A request reads its body once from standard input and looks up its variables in the
 * environment at each call. Date variables go through ParseHttpDate, which tries three text
 * formats in turn and gives days from 30 December 1899 with the time of day as the fraction. A
 * response collects status, location, custom headers, type and content. SendResponse writes them
 * once to standard output, with the header block only when SERVER_PROTOCOL is set.
 */
#include "http_app.h"

#include <cstddef>
#include <string_view>

#include "platform/platform.h"
#include "sysutils.h"

// ---- dates --------------------------------------------------------------

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Days from 1 January 1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts 29 February at a year's end. For 1 January 1970, y becomes
  // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097+135080-719468 is 0.
  y -= m <= 2;
  // Floor division, so a negative year falls in the era before zero rather than the one after it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months are counted from March as 0, so January maps to 10 and (153*10+2)/5 is 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m is 1..12; ParseHttpDate adds one to the scanner's 0-based month index before calling.
  return m == 2 && IsLeap(y) ? 29 : kLen[m - 1];
}

// A cursor over the date text; every read either matches or fails.
class DateScanner {
 public:
  explicit DateScanner(const std::string& text) : text_(text) {}

  bool Literal(const char* lit) {
    std::size_t n = std::char_traits<char>::length(lit);
    // compare would throw if pos_ were past the end; pos_ only advances over matched text, so it
    // stays within text_.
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
    // Names are tried in table order. "Sunday, ..." fails every entry of kDays and is left to the
    // parser that uses kLongDays.
    for (int i = 0; i < count; ++i) {
      std::size_t n = std::char_traits<char>::length(names[i]);
      if (pos_ + n <= text_.size() && SameText(text_.substr(pos_, n), names[i])) {
        // A longer word that merely starts with the name is no match.
        std::size_t next = pos_ + n;
        if (next < text_.size() && ((text_[next] >= 'a' && text_[next] <= 'z') ||
                                    (text_[next] >= 'A' && text_[next] <= 'Z'))) {
          continue;
        }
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
  // The parsers store the month's index 0..11 in month. A successful parse writes all six fields.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool ParseRfc1123(const std::string& text, DateParts& p) {
  DateScanner sc(text);
  int wd = 0;
  // wd only steps over the weekday name; it is never compared with the date.
  return sc.Name(kDays, 7, wd) && sc.Literal(", ") && sc.Digits(2, p.day) && sc.Literal(" ") &&
         sc.Name(kMonths, 12, p.month) && sc.Literal(" ") && sc.Digits(4, p.year) &&
         sc.Literal(" ") && sc.Time(p.hour, p.minute, p.second) && sc.Literal(" GMT") &&
         sc.AtEnd();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
bool ParseRfc850(const std::string& text, DateParts& p) {
  DateScanner sc(text);
  int wd = 0;
  if (!(sc.Name(kLongDays, 7, wd) && sc.Literal(", ") && sc.Digits(2, p.day) &&
        sc.Literal("-") && sc.Name(kMonths, 12, p.month) && sc.Literal("-") &&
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
  if (!(sc.Name(kDays, 7, wd) && sc.Literal(" ") && sc.Name(kMonths, 12, p.month) &&
        sc.Literal(" "))) {
    return false;
  }
  // A second blank means a one-digit day ("Nov  6"); otherwise two digits are needed ("Nov 06").
  // "Nov 6 " fails both branches.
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
  // An empty value means no date and returns -1 without throwing; any other unreadable text
  // throws.
  if (text.empty()) return -1;
  DateParts p;
  // Each parser starts its own scanner at the beginning of the text. A failed parser may leave
  // stray values in p, but the one that succeeds overwrites every field.
  if (!ParseRfc1123(text, p) && !ParseRfc850(text, p) && !ParseAsctime(text, p)) {
    throw EWebRequestError("Invalid HTTP date");
  }
  ++p.month;  // the scanner gives the month's index
  // The formats check only digit counts, so ranges are checked here. "31 Feb" or hour 24 throws,
  // and 29 February passes only in a leap year: 2000 is one, 1900 is not.
  if (p.year < 1 || p.day < 1 || p.day > DaysInMonth(p.year, p.month) || p.hour > 23 ||
      p.minute > 59 || p.second > 59) {
    throw EWebRequestError("Invalid HTTP date");
  }
  // DaysFromCivil(1899, 12, 30) is -25569, so 1 January 1970 gives 25569.
  const std::int64_t days = DaysFromCivil(p.year, static_cast<unsigned>(p.month),
                                          static_cast<unsigned>(p.day)) -
                            DaysFromCivil(1899, 12, 30);
  // For 08:49:37 the fraction is 31777/86400, about 0.3678.
  const double time = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
  // Before 30 December 1899 the whole part counts back while the fraction
  // still is the time of day: -1.25 is 29 December 1899, 06:00.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

// ---- form fields --------------------------------------------------------

namespace {

std::string DecodeFormPart(const std::string& part) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    char c = part[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < part.size() && HexDigitValue(part[i + 1]) >= 0 &&
               HexDigitValue(part[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(part[i + 1]) * 16 + HexDigitValue(part[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TStringList DecodeFormFields(const std::string& body) {
  TStringList fields;
  // The loop runs once past the last "&" so that the text after it is read as well. For "a&b",
  // start goes 0, 2, 4 and stops; for "a&", the second pass finds an empty part.
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    // An empty part (between "&&", or at either end) carries no field.
    if (amp > start) fields.Add(DecodeFormPart(body.substr(start, amp - start)));
    start = amp + 1;
  }
  return fields;
}

// ---- request ------------------------------------------------------------

TWebRequest::TWebRequest() {
  // ContentLength is -1 when the variable is absent or not a number, so only a positive length
  // reads standard input.
  const std::int64_t length = ContentLength();
  if (length > 0) content_ = platform::ReadStdin(static_cast<std::size_t>(length));
  contentFields_ = DecodeFormFields(content_);
}

TWebRequest::TWebRequest(std::string body)
    : content_(std::move(body)), contentFields_(DecodeFormFields(content_)) {}

std::string TWebRequest::GetFieldByName(const std::string& name) const {
  std::string value = platform::GetEnvWhole(name);
  // The size check keeps "HTTP_" itself from falling back to an empty name; an empty "HTTP_HOST"
  // falls back to "HOST".
  if (value.empty() && name.size() > 5 && StartsWith(name, "HTTP_")) value = platform::GetEnvWhole(name.substr(5));
  return value;
}

std::int64_t TWebRequest::GetIntegerVariable(const std::string& name) const {
  // StrToIntDef works in 32 bits, so a value outside that range also gives -1.
  return StrToIntDef(GetFieldByName(name), -1);
}

TDateTime TWebRequest::GetDateVariable(const std::string& name) const {
  try {
    // Unreadable date text throws inside ParseHttpDate and comes out here as -1.
    return ParseHttpDate(GetFieldByName(name));
  } catch (const EWebRequestError&) {
    return -1;
  }
}

// ---- response -----------------------------------------------------------

std::string StatusReason(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Moved Temporarily";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "None Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Unless True";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: break;
  }
  // Integer division picks the class: 299 gives "Success"; 600 and 42 give "Unknown", and so does
  // -150, whose quotient is -1.
  switch (code / 100) {
    case 1: return "Informational";
    case 2: return "Success";
    case 3: return "Redirection";
    case 4: return "Client Error";
    case 5: return "Server Error";
    default: return "Unknown";
  }
}

namespace {

// A header name or value ends at its first CR, LF or NUL, so that no value
// can start a header line of its own or cut one short.
std::string HeaderText(const std::string& s) {
  // The explicit length 3 keeps the NUL in the set, since a view of the bare literal would stop
  // before it. When none is found, the whole string stays.
  return s.substr(0, s.find_first_of(std::string_view("\r\n\0", 3)));
}

// A header name is an HTTP token. A child's header block can hold other
// text before its empty line (a page's own lines, say): a server refuses a
// response with such a "name", so that line is not passed on.
bool IsHeaderName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

void AddHeader(std::string& out, const std::string& name, const std::string& value) {
  out += HeaderText(name);
  out += ": ";
  out += HeaderText(value);
  out += "\r\n";
}

}  // namespace

TWebResponse::TWebResponse() : reason_(StatusReason(200)) {}

void TWebResponse::SetStatusCode(int code) {
  statusCode_ = code;
  // The phrase is recomputed with every code set here, so the status line pairs the code with its
  // own phrase.
  reason_ = StatusReason(code);
}

void TWebResponse::SetContent(const std::string& content) {
  content_ = content;
  contentLength_ = static_cast<std::int64_t>(content_.size());
}

void TWebResponse::SetContent(std::string&& content) {
  content_ = std::move(content);
  contentLength_ = static_cast<std::int64_t>(content_.size());
}

void TWebResponse::SendRedirect(const std::string& url) {
  // Sets status, Location and type and a page whose link is HTML-encoded, then sends at once.
  // Because sent_ is then set, a later SendResponse writes nothing.
  SetStatusCode(302);
  SetLocation(url);
  SetContentType("text/html");
  SetContent("<html><head><title>Moved Temporarily</title></head><body><p>This document has moved <a href=\"" +
             HTMLEncode(url) + "\">here</a>.</p></body></html>\r\n");
  SendResponse();
}

std::string TWebResponse::HeaderBlock() const {
  std::string out = "Status: " + IntToStr(statusCode_) + " " + HeaderText(reason_) + "\r\n";
  if (!location_.empty()) AddHeader(out, "Location", location_);
  for (const auto& [name, value] : customHeaders_) {
    // A custom header whose name fails the token test is dropped with its value. The fixed names
    // are literals and are not checked.
    if (IsHeaderName(name)) AddHeader(out, name, value);
  }
  if (!contentType_.empty()) AddHeader(out, "Content-Type", contentType_);
  // Content-Length is written only for non-empty content, from the length SetContent stored.
  if (!content_.empty()) AddHeader(out, "Content-Length", IntToStr(contentLength_));
  out += "Content:\r\n\r\n";
  return out;
}

std::string TWebResponse::Format(bool withHeaders) const {
  if (!withHeaders) return content_;
  return HeaderBlock() + content_;
}

void TWebResponse::SendResponse() {
  // sent_ lets the response go out at most once, whichever caller comes first.
  if (sent_) return;
  sent_ = true;
  // When SERVER_PROTOCOL is unset or empty, only the content is written.
  if (!platform::GetEnvWhole("SERVER_PROTOCOL").empty()) platform::WriteStdout(HeaderBlock());
  if (!content_.empty()) platform::WriteStdout(content_);
}
