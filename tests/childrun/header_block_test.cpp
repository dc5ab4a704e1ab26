// How a child's header block is read into the answer's fields.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "childrun/header_block.h"

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;
using namespace std::string_literals;

struct BlockCase {
  const char* what;
  std::string block;
  Lines lines;
  std::optional<int> status = std::nullopt;
  std::optional<std::string> contentType = std::nullopt;
  bool absoluteLocation = false;
};

TEST(ReadHeaderBlock, LinesEndAtLfOrCrLfAndALoneCrDropsItsLine) {
  const BlockCase cases[] = {
      {"CR LF and LF end lines", "A: 1\r\nB: 2\nC:3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
      // A script that strips only LF from a query value it echoes.
      {"a lone CR starts no header of its own", "X-Echo: a\rSet-Cookie: session=attacker", {}},
      {"only the line with the CR goes", "A: 1\r\nX-Echo: a\rSet-Cookie: s=x\r\nB: 2",
       {{"A", "1"}, {"B", "2"}}},
      {"a CR before a CR LF is a lone one", "A: 1\r\r\nB: 2", {{"B", "2"}}},
      {"a CR ending the block's last line is a lone one", "A: 1\r\nB: 2\r", {{"A", "1"}}},
      {"a line starting with a CR", "\rA: 1\nB: 2", {{"B", "2"}}},
      {"no status from a line with a CR", "Status: 200 OK\rStatus: 302 Found\nX: 1", {{"X", "1"}}},
      {"no type from a line with a CR", "Content-Type: text/plain\rX: 1", {}},
      {"no redirect from a line with a CR", "Location: http://evil.test/\rX: 1", {}},
      // A server refuses the whole answer for a control character in a
      // value: the line goes, and a tab stays.
      {"a control character in a value drops its line",
       "A: 1\x01\nB: \x7f\nC: a\0b\nD: \x1b[0m\nE: x\ty\nF: caf\xc3\xa9"s,
       {{"E", "x\ty"}, {"F", "caf\xc3\xa9"}}},
      {"no status, type or redirect from such a line, a later one counts",
       "Status: 404\x0b\nContent-Type: text/plain\x01\nLocation: http://h/\x08\nStatus: 410 Gone",
       {},
       410},
      {"the fields of clean lines",
       "Status: 404 Not Found\r\nContent-Type: text/plain\r\nLocation: http://h/t\r\nContent-Length: 3",
       {{"Location", "http://h/t"}},
       404,
       "text/plain",
       true},
  };
  for (const BlockCase& c : cases) {
    const TChildHeaders headers = ReadHeaderBlock(c.block);
    EXPECT_EQ(headers.Lines, c.lines) << c.what;
    EXPECT_EQ(headers.Status, c.status) << c.what;
    EXPECT_EQ(headers.ContentType, c.contentType) << c.what;
    EXPECT_EQ(headers.AbsoluteLocation, c.absoluteLocation) << c.what;
  }
}

// The leading digits are the code: none is no number (200), and a number
// that is no final answer's three-digit code is a fault.
TEST(StatusFromValue, Table) {
  const struct {
    const char* value;
    int status;
  } cases[] = {
      {"404 Not Found", 404}, {"200", 200},       {"599", 599},      {"302Found", 302},
      {"201.5", 201},         {"abc", 200},       {"", 200},         {"\t404", 200},
      {"-404", 200},          {"+200", 200},      {"x404", 200},     {"2000", BadStatus},
      {"3021", BadStatus},    {"1234", BadStatus}, {"0404", BadStatus}, {"099", BadStatus},
      {"100 Continue", BadStatus}, {"199", BadStatus}, {"600 x", BadStatus}, {"999", BadStatus},
      {"20", BadStatus},      {"5 OK", BadStatus}, {"000", BadStatus},
      {"00000000000000000000200", BadStatus},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusFromValue(c.value), c.status) << "'" << c.value << "'";
}

}  // namespace
