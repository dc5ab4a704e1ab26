// The header block that a CGI child writes before its body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The part of a child's output in which its header block is looked for:
// real scripts send a few hundred bytes, and a block of many lines costs
// many times its size once it is read.
inline constexpr std::size_t HeaderBlockLimit = std::size_t(1) << 20;

// Where a child's header block ends: at its first empty line, whatever the
// line ends are (the earliest of LF LF, CR LF CR LF, LF CR LF and CR LF LF).
// Gives the position of the separator (the last header line's end and the
// empty line) and sets Length to its length; std::string::npos when there
// is none within the first HeaderBlockLimit bytes.
std::size_t FindHeaderEnd(std::string_view output, std::size_t& length);

// The fields of a header block as the answer takes them over.
struct TChildHeaders {
  std::optional<int> Status;               // the first Status line's code (StatusFromValue)
  std::optional<std::string> ContentType;  // the first Content-Type line's value
  bool AbsoluteLocation = false;           // a Location line with an absolute URL
  // Every other line made of a name, a colon and a value, in order: the
  // name before the first colon, the value after it without the blanks
  // that follow it. Lines that are empty, hold no colon or have no name,
  // and the child's Content-Length (the answer's own is computed from the
  // body it sends), are no header lines of the answer.
  std::vector<std::pair<std::string, std::string>> Lines;
};

// Splits the header block into lines at CR LF or LF and sorts them; a line
// that still holds a CR, or whose value holds any other control character
// but a tab, is no header line of the answer. Only the lines it keeps are
// copied.
TChildHeaders ReadHeaderBlock(std::string_view headerBlock);

// A status that no final answer has: the answer is the error page.
inline constexpr int BadStatus = 0;

// The code of a status value, read from its leading decimal digits: 200
// when it begins with none; the number when it has three digits and lies
// in 200 to 599; BadStatus for any other number (1234, 099, 600, 20).
int StatusFromValue(std::string_view value);

// The answer's status: the child's Status line; without one 302 for a
// client redirect (a Location with an absolute URL), else 200.
int AnswerStatus(const TChildHeaders& headers);
