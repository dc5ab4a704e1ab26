// The answer made of a finished child's output, rule by rule of
// TAnswerRules, and a failed run's page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "childrun/child_answer.h"
#include "tests/support/process_test.h"

namespace {

using namespace std::string_literals;

// One call of OutputToResponse: the rules, the child's raw output, and the status, content type
// and body the response must end with.
struct AnswerCase {
  const char* what;
  TAnswerRules rules;
  std::string output;
  int status;
  std::string contentType;
  std::string content;
};

TEST(OutputToResponse, EachRule) {
  // The fields are, in order: the default content type, whether text bodies are trimmed, and
  // whether a header block is required, as the cases below show.
  constexpr TAnswerRules Bare{"", false, false};
  constexpr TAnswerRules Required{"", false, true};
  constexpr TAnswerRules Typed{"application/x-default", false, false};
  constexpr TAnswerRules Trimmed{"", true, false};
  constexpr TAnswerRules TypedTrimmed{"text/plain", true, false};
  // Without a header block the whole output becomes a text/html page, unless a block is required,
  // in which case the failure page gives 500. Trimming strips leading and trailing blanks, line
  // breaks and control bytes such as NUL and 0x1F, but only from a text type. A status of 1234 or
  // 099 gives the failure page whatever the rules.
  const AnswerCase cases[] = {
      // Without a header block.
      {"the whole output, as a page", Bare, " no block \r\n", 200, "text/html", " no block \r\n"},
      {"no CGI answer", Required, "Died at x.pl line 1.\n", 500, "text/plain", "error page"},
      {"an empty output, required", Required, "", 500, "text/plain", "error page"},
      // The content type.
      {"none sent, none by default", Bare, "X-A: 1\n\nb", 200, "", "b"},
      {"none sent: the default", Typed, "X-A: 1\n\nb", 200, "application/x-default", "b"},
      {"the child's own wins", Typed, "Content-Type: a/b\n\nb", 200, "a/b", "b"},
      // Trimming: a text content only, its type in any letter case.
      {"text untrimmed", Bare, "Content-Type: text/plain\n\n \r\nb\0\n"s, 200, "text/plain",
       " \r\nb\0\n"s},
      {"text trimmed", Trimmed, "Content-Type: TEXT/Html\n\n\t\r\n b c\0\x1f"s, 200, "TEXT/Html",
       "b c"},
      {"a default text type trimmed", TypedTrimmed, "X-A: 1\r\n\r\n  b  ", 200, "text/plain", "b"},
      {"no type: kept whole", Trimmed, "X-A: 1\n\n b ", 200, "", " b "},
      {"binary kept whole", Trimmed, "Content-Type: image/png\n\n\0\n\x89PNG\n"s, 200, "image/png",
       "\0\n\x89PNG\n"s},
      {"blanks only", Trimmed, "Content-Type: text/plain\n\n \r\n\t", 200, "text/plain", ""},
      // A status that no final answer has, whatever the rules.
      {"bad status", Bare, "Status: 1234\n\nbody", 500, "text/plain", "error page"},
      {"bad status, trimmed", TypedTrimmed, "Status: 099\n\n body ", 500, "text/plain",
       "error page"},
      {"the child's status", Bare, "Status: 404 Not Found\n\nx", 404, "", "x"},
  };
  for (const AnswerCase& c : cases) {
    TWebResponse response;
    // What the response held before: the failure page keeps its type.
    response.SetContentType("text/plain");
    // proctest::Bytes passes the text as the child's output bytes.
    OutputToResponse(proctest::Bytes(c.output), c.rules, "error page", response);
    EXPECT_EQ(response.StatusCode(), c.status) << c.what;
    EXPECT_EQ(response.ContentType(), c.contentType) << c.what;
    EXPECT_EQ(response.Content(), c.content) << c.what;
    // ContentLength must follow the final body, trimmed or not.
    EXPECT_EQ(response.ContentLength(), static_cast<std::int64_t>(c.content.size())) << c.what;
  }
}

// Headers set earlier are dropped, and Status becomes the status code instead of a custom header.
// Blanks after the colon are stripped, so "X-B:  2" gives "2". CR LF line ends are read as well as
// LF.
TEST(OutputToResponse, HeaderLinesReplaceTheOldOnes) {
  TWebResponse response;
  response.CustomHeaders().emplace_back("Old", "gone");
  OutputToResponse(proctest::Bytes("X-A: 1\r\nStatus: 201\r\nX-B:  2\r\n\r\n"),
                   TAnswerRules{"", false, false}, "error page", response);
  EXPECT_EQ(response.CustomHeaders(),
            (std::vector<std::pair<std::string, std::string>>{{"X-A", "1"}, {"X-B", "2"}}));
  EXPECT_EQ(response.StatusCode(), 201);
}

TEST(SetFailurePage, ContentAndStatus500) {
  TWebResponse response;
  response.SetContentType("text/plain");
  // The failure page sets status 500 plus the body and its length, and leaves the content type as
  // it was.
  SetFailurePage(response, "<p>failed</p>");
  EXPECT_EQ(response.StatusCode(), 500);
  EXPECT_EQ(response.ReasonString(), "Internal Server Error");
  EXPECT_EQ(response.Content(), "<p>failed</p>");
  EXPECT_EQ(response.ContentLength(), 13);
  EXPECT_EQ(response.ContentType(), "text/plain");
}

}  // namespace
