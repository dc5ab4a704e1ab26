#include "childrun/header_block.h"

#include <algorithm>

#include "cgi/sysutils.h"

std::size_t FindHeaderEnd(std::string_view output, std::size_t& length) {
  // A separator that ends beyond the limit counts as none.
  output = output.substr(0, HeaderBlockLimit);
  // Every line ends with LF (a CR before it belongs to the line end); the
  // block ends at the first line end followed by an empty line.
  for (std::size_t lf = output.find('\n'); lf != std::string_view::npos;
       lf = output.find('\n', lf + 1)) {
    const std::size_t start = lf > 0 && output[lf - 1] == '\r' ? lf - 1 : lf;
    std::size_t next = lf + 1;
    if (next < output.size() && output[next] == '\r') ++next;
    if (next < output.size() && output[next] == '\n') {
      length = next + 1 - start;
      return start;
    }
  }
  length = 0;
  return std::string::npos;
}

int StatusFromValue(std::string_view value) {
  std::size_t digits = 0;
  int code = 0;
  while (digits < value.size() && IsAsciiDigit(value[digits])) {
    if (digits < 3) code = code * 10 + (value[digits] - '0');
    ++digits;
  }
  if (digits == 0) return 200;
  // A client waits for a final answer past an informational code, and a
  // server sends only three digits of a longer one.
  if (digits != 3 || code < 200 || code > 599) return BadStatus;
  return code;
}

namespace {

bool HoldsControlButTab(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && b != '\t') || b == 127) return true;
  }
  return false;
}

// "scheme:" as an absolute URL begins: a letter, then letters, digits, "+",
// "-" or ".", then the colon.
bool IsAbsoluteUrl(std::string_view url) {
  if (url.empty() || !IsAsciiLetter(url[0])) return false;
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return true;
    if (!IsAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

TChildHeaders ReadHeaderBlock(std::string_view headerBlock) {
  TChildHeaders headers;
  std::size_t pos = 0;
  while (pos < headerBlock.size()) {
    const std::size_t lf = headerBlock.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? headerBlock.size() : lf;
    std::string_view line = headerBlock.substr(pos, end - pos);
    pos = end + 1;
    // The CR of a CR LF; the block's last line ends without one.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);

    // A lone CR ends no line: a server or a browser that reads it as one
    // would take the rest for a header of its own (a Set-Cookie, say), so
    // the line goes.
    if (line.find('\r') != std::string_view::npos) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    // A server refuses the whole answer for a control character in a
    // header's value.
    if (HoldsControlButTab(value)) continue;
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));

    // The answer's own status, type and length lines carry these: a second
    // line of the same field would contradict them.
    if (SameText(name, "Status")) {
      if (!headers.Status) headers.Status = StatusFromValue(value);
    } else if (SameText(name, "Content-Type")) {
      if (!headers.ContentType) headers.ContentType = std::string(value);
    } else if (!SameText(name, "Content-Length")) {
      if (SameText(name, "Location") && IsAbsoluteUrl(value)) headers.AbsoluteLocation = true;
      headers.Lines.emplace_back(name, value);
    }
  }
  return headers;
}

int AnswerStatus(const TChildHeaders& headers) {
  if (headers.Status) return *headers.Status;
  return headers.AbsoluteLocation ? 302 : 200;
}
