// A CGI child's output as both runners take it.
// FindHeaderEnd: the separator is one of LF LF, CR LF CR LF, LF CR LF and
// CR LF LF within the first HeaderBlockLimit bytes, and none of them starts
// earlier (checked against a plain search of each). ReadHeaderBlock: no
// line of the answer is the child's Status, Content-Type or Content-Length,
// no name or value holds a line break, and no value a control character
// but a tab. The Perl runner's response: the content is exactly what
// follows the separator, the status the child's or 200 or 302 (the error
// page for a status that no final answer has), and the CGI output keeps its
// header block apart from the content. The handler's: the content is what
// follows, without the bytes 0 to 32 at either end, or the whole output
// without a separator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "brannock/cgi_command.h"
#include "cgi/http_app.h"
#include "cgi/sysutils.h"
#include "childrun/header_block.h"
#include "fuzz_check.h"
#include "platform/testing.h"
#include "tessalin/common_runner.h"

namespace {

bool BlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

bool ControlButTab(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 32 && b != '\t') || b == 127;
}

// The earliest start of any of the four separators, by a search of each.
std::size_t EarliestSeparator(const std::string& output, std::size_t& length) {
  std::size_t best = std::string::npos;
  for (const char* sep : {"\n\n", "\r\n\r\n", "\n\r\n", "\r\n\n"}) {
    const std::size_t at = output.find(sep);
    const std::size_t n = std::char_traits<char>::length(sep);
    // No two of them can start at one place: the earliest start decides.
    if (at != std::string::npos && (best == std::string::npos || at < best)) {
      best = at;
      length = n;
    }
  }
  return best;
}

// True when some line of the block, cut at LF with the CR of a CR LF
// dropped, is "name:", blanks and the value, and holds no other CR.
bool IsCleanLine(const std::string& block, const std::string& name, const std::string& value) {
  for (std::size_t from = 0; from <= block.size();) {
    std::size_t to = block.find('\n', from);
    const bool lf = to != std::string::npos;
    if (!lf) to = block.size();
    std::string line = block.substr(from, to - from);
    if (lf && !line.empty() && line.back() == '\r') line.pop_back();
    from = to + 1;
    if (line.find('\r') != std::string::npos || line.compare(0, name.size() + 1, name + ":") != 0)
      continue;
    const std::size_t start = line.find_first_not_of(' ', name.size() + 1);
    if ((start == std::string::npos ? std::string() : line.substr(start)) == value) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string output(reinterpret_cast<const char*>(data), size);
  std::size_t length = 0, expectedLength = 0;
  const std::size_t sep = FindHeaderEnd(output, length);
  FUZZ_CHECK(sep == EarliestSeparator(output.substr(0, HeaderBlockLimit), expectedLength));
  if (sep != std::string::npos) FUZZ_CHECK(length == expectedLength);

  TWebResponse perl;
  OutputToResponse(platform::testing::HeldBytes(output), PerlAnswer, "error", perl);
  TWebResponse handler;
  OutputToResponse(platform::testing::HeldBytes(output), HandlerAnswer, "handler error", handler);
  FUZZ_CHECK(perl.ContentLength() == static_cast<std::int64_t>(perl.Content().size()));
  FUZZ_CHECK(handler.ContentLength() == static_cast<std::int64_t>(handler.Content().size()));

  if (sep == std::string::npos) {
    FUZZ_CHECK(perl.StatusCode() == 500 && perl.Content() == "error");
    FUZZ_CHECK(handler.Content() == output && handler.StatusCode() == 200);
    FUZZ_CHECK(handler.ContentType() == "text/html" && handler.CustomHeaders().empty());
    return 0;
  }

  const std::string headerBlock = output.substr(0, sep);
  const TChildHeaders headers = ReadHeaderBlock(headerBlock);
  for (const auto& [name, value] : headers.Lines) {
    FUZZ_CHECK(!name.empty() && name.find(':') == std::string::npos);
    FUZZ_CHECK(name.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
    for (const char c : value) FUZZ_CHECK(!ControlButTab(c));
    FUZZ_CHECK(!SameText(name, "Status") && !SameText(name, "Content-Type") &&
               !SameText(name, "Content-Length"));
    FUZZ_CHECK(IsCleanLine(headerBlock, name, value));
  }
  const int status = AnswerStatus(headers);
  if (status == BadStatus) {
    FUZZ_CHECK(perl.StatusCode() == 500 && perl.Content() == "error");
    FUZZ_CHECK(handler.StatusCode() == 500 && handler.Content() == "handler error");
    return 0;
  }
  FUZZ_CHECK((status >= 200 && status <= 599));

  FUZZ_CHECK(perl.Content() == output.substr(sep + length));
  FUZZ_CHECK(perl.StatusCode() == status && perl.ReasonString() == StatusReason(status));
  FUZZ_CHECK(perl.CustomHeaders() == headers.Lines);
  const std::string cgi = perl.HeaderBlock() + std::string(perl.Content());
  const std::size_t end = cgi.find("Content:\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos);
  FUZZ_CHECK(cgi.compare(end + 12, std::string::npos, perl.Content()) == 0);
  // One line at most for each of the answer's own fields.
  int lengths = 0, types = 0, statuses = 0;
  for (std::size_t pos = 0; pos < end;) {
    const std::size_t eol = cgi.find("\r\n", pos);
    const std::string name = cgi.substr(pos, cgi.find(':', pos) - pos);
    lengths += SameText(name, "Content-Length");
    types += SameText(name, "Content-Type");
    statuses += SameText(name, "Status");
    pos = eol + 2;
  }
  FUZZ_CHECK(lengths <= 1 && types <= 1 && statuses == 1);

  // Only a text body is trimmed.
  std::size_t first = sep + length, last = output.size();
  if (LowerCase(handler.ContentType().substr(0, 5)) == "text/") {
    while (first < last && BlankOrControl(output[first])) ++first;
    while (last > first && BlankOrControl(output[last - 1])) --last;
  }
  FUZZ_CHECK(handler.Content() == output.substr(first, last - first));
  FUZZ_CHECK(handler.StatusCode() == status);
  FUZZ_CHECK(handler.CustomHeaders() == headers.Lines);
  return 0;
}
