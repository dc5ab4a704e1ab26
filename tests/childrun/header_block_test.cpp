// How a child's header block is read into the answer's fields.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "childrun/header_block.h"

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

struct BlockCase {
  const char* what;
  const char* block;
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

}  // namespace
