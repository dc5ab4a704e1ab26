// The executor's output split and the handler's working folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "brannock/cgi_command.h"
#include "childrun/header_block.h"
#include "platform/held_output.h"
#include "tests/support/process_test.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One table row. output is the handler's raw output, content and headers are the expected body and
// custom headers in order, and status and contentType default to 200 and text/html. what only
// documents the row, since the test names use the index.
struct SplitCase {
  const char* what;
  std::string output;
  std::string content;
  Headers headers;
  int status = 200;
  std::string contentType = "text/html";
};

using namespace std::string_literals;

class OutputSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(OutputSplit, GivesContentAndHeaders) {
  const SplitCase& c = GetParam();
  TWebResponse response;
  // The third argument is the content used when the output's status is not acceptable. The row
  // with status 1234 expects exactly that text with status 500.
  OutputToResponse(proctest::Bytes(c.output), HandlerAnswer, "error page", response);
  EXPECT_EQ(response.Content(), c.content);
  // The length follows the split body, not any Content-Length the child sent, as the "child's
  // length" row shows with 11 bytes against a header of 2.
  EXPECT_EQ(response.ContentLength(), static_cast<std::int64_t>(c.content.size()));
  // Status, Content-Type and Content-Length lines are consumed, not kept as custom headers. Rows
  // that contain only those expect an empty list.
  EXPECT_EQ(response.CustomHeaders(), c.headers);
  EXPECT_EQ(response.StatusCode(), c.status);
  EXPECT_EQ(response.ContentType(), c.contentType);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputSplit,
    ::testing::Values(
        SplitCase{"one header, CR LF separator, body trimmed",
                  "X-Test: one\r\n\r\n \t\r\n body\r\n text \r\n\r\n", "body\r\n text",
                  {{"X-Test", "one"}}},
        SplitCase{"no empty line: whole output, untrimmed", "  no empty line\r\nhere \n",
                  "  no empty line\r\nhere \n", {}},
        // The block ends at the first empty line, whatever its line end.
        SplitCase{"LF CR LF", "A: 1\n\r\nbody", "body", {{"A", "1"}}},
        SplitCase{"CR LF LF", "A: 1\r\n\nbody", "body", {{"A", "1"}}},
        SplitCase{"LF LF", "A: 1\r\nB:2\n\nbody", "body", {{"A", "1"}, {"B", "2"}}},
        SplitCase{"an earlier LF LF wins over a later CR LF CR LF",
                  "A: 1\n\nB: 2\r\n\r\nbody", "B: 2\r\n\r\nbody", {{"A", "1"}}},
        SplitCase{"output starting with the separator", "\r\n\r\n  rest\r\n", "rest", {}},
        SplitCase{"header only", "A: 1\r\n\r\n", "", {{"A", "1"}}},
        SplitCase{"zero bytes kept inside, trimmed at the ends",
                  "A: 1\r\n\r\n\0 x\0y \0\x1f"s, "x\0y"s, {{"A", "1"}}},
        SplitCase{"the child's status and content type are the answer's",
                  "Status: 404 Not Found\r\nContent-Type: text/plain\r\n\r\nhi", "hi", {}, 404,
                  "text/plain"},
        SplitCase{"a binary body keeps every byte",
                  "Content-Type: application/octet-stream\r\n\r\n\0\1\nDATA\n\0\37"s,
                  "\0\1\nDATA\n\0\37"s, {}, 200, "application/octet-stream"},
        SplitCase{"a text type in any letter case is trimmed",
                  "Content-Type: Text/Plain; charset=utf-8\n\n \r\nhi\n\n", "hi", {}, 200,
                  "Text/Plain; charset=utf-8"},
        SplitCase{"the child's length is not the answer's",
                  "Content-Length: 2\r\n\r\nhello world", "hello world", {}},
        SplitCase{"a client redirect", "Location: http://h/t\n\n", "", {{"Location", "http://h/t"}},
                  302},
        SplitCase{"lines without a colon or a name are dropped",
                  "A: 1\r\nno colon\r\n: no name\r\nB:   two: 2 \r\n\r\nx", "x",
                  {{"A", "1"}, {"B", "two: 2 "}}},
        SplitCase{"a status that no final answer has: the error page",
                  "Status: 1234\r\nX-A: 1\r\n\r\nbody", "error page", {}, 500},
        SplitCase{"a line whose value holds a control character is dropped",
                  "X-A: 1\x1b[2J\r\nX-B:\ttab\r\n\r\nx", "x", {{"X-B", "\ttab"}}},
        SplitCase{"empty output", "", "", {}}),
    [](const ::testing::TestParamInfo<SplitCase>& param) {
      // Test names are built from the index, because the descriptions contain spaces and
      // punctuation that parameter names cannot hold.
      return "Case" + std::to_string(param.index);
    });

// A separator that ends with the limit's last byte, and one a byte later,
// which counts as none.
TEST(OutputSplit, HeaderBlockIsLookedForOnlyWithinItsLimit) {
  // With beyond 0, the separator's last byte is the limit's last byte. With beyond 1, the
  // separator ends one byte past the limit.
  for (const std::size_t beyond : {0, 1}) {
    const std::string head = "X-A: 1\r\nX-Pad: ";
    // head is 15 bytes. The pad fills up so that head, pad and the 4 separator bytes total
    // HeaderBlockLimit plus beyond. With a limit of 100 and beyond 0, that gives a pad of 81 and a
    // separator ending at byte 100.
    const std::string pad(HeaderBlockLimit + beyond - head.size() - 4, 'p');
    const std::string output = head + pad + "\r\n\r\nbody";
    TWebResponse response;
    OutputToResponse(proctest::Bytes(output), HandlerAnswer, "error page", response);
    EXPECT_EQ(response.StatusCode(), 200);
    if (beyond == 0) {
      EXPECT_EQ(response.CustomHeaders(), (Headers{{"X-A", "1"}, {"X-Pad", pad}}));
      EXPECT_EQ(response.Content(), "body");
    } else {
      // Past the limit, no header block is recognized, so the whole output, headers included, is
      // the body.
      EXPECT_TRUE(response.CustomHeaders().empty());
      EXPECT_EQ(response.Content(), output);
    }
  }
}

TEST(OutputSplit, WithoutSeparatorSetsTheContentTypeBack) {
  TWebResponse response;
  // A content type set earlier is overwritten: output without a separator always leaves text/html.
  response.SetContentType("text/plain");
  OutputToResponse(proctest::Bytes("plain"), HandlerAnswer, "", response);
  EXPECT_EQ(response.ContentType(), "text/html");
}

TEST(OutputSplit, EmptyOutputSendsNoContentLength) {
  TWebResponse response;
  // An empty HeldOutput must still produce a 200 status line, but no Content-Length line.
  OutputToResponse(platform::HeldOutput(), HandlerAnswer, "", response);
  const std::string cgi = proctest::SentText(response, true);
  EXPECT_EQ(cgi.find("Content-Length"), std::string::npos) << cgi;
  EXPECT_NE(cgi.find("Status: 200 OK"), std::string::npos) << cgi;
}

struct FolderCase {
  std::string file;
  std::string folder;
};

// A root keeps its separator, as in "/" and "C:\". A bare name and the empty string both give an
// empty folder. Each row is reported with its input on failure.
TEST(ScriptFolder, Table) {
  const std::vector<FolderCase> cases = {
#ifdef _WIN32
      {"C:\\a.txt", "C:\\"},
      {"C:\\web\\a.txt", "C:\\web"},
      {"C:\\web\\docs\\my file.txt", "C:\\web\\docs"},
      {"C:a.txt", "C:"},
      {"C:\\web\\\\a.txt", "C:\\web\\\\"},
      {"\\\\server\\share\\a.txt", "\\\\server\\share"},
      {"\\a.txt", "\\"},
#else
      {"/a.txt", "/"},
      {"/web/a.txt", "/web"},
      {"/web/docs/my file.txt", "/web/docs"},
      {"/web//a.txt", "/web//"},
      {"/web/sub/", "/web/sub"},
#endif
      {"a.txt", ""},
      {"", ""},
  };
  for (const FolderCase& c : cases) EXPECT_EQ(ScriptFolder(c.file), c.folder) << c.file;
}

}  // namespace
