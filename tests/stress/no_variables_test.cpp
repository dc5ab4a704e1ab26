// Each program started with no request variables at all (only what any
// process gets: PATH and, on Windows, SystemRoot and the like), in a folder
// with nothing but itself: a page or the documented empty answer, never a
// crash or a hang.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/golden_pages.h"
#include "tests/support/process_test.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Case {
  const char* program;
  const char* status;  // with SERVER_PROTOCOL alone
  const char* marker;  // a text of the page; empty: the documented empty body
};

class NoVariables : public ::testing::TestWithParam<Case> {};

TEST_P(NoVariables, AnswersWithAPage) {
  const Case& c = GetParam();
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram(c.program);

  // Without SERVER_PROTOCOL a module writes the body alone.
  const proctest::Result bare = proctest::Run(exe, {}, "", "", "", 30000);
  ASSERT_TRUE(bare.started);
  EXPECT_FALSE(bare.timedOut);
  EXPECT_EQ(bare.exitCode, 0);

  if (std::string(c.program) == "velmira") {
    // The viewer writes its own header and never a status line.
    EXPECT_EQ(bare.output.rfind("Content-Type: text/html", 0), 0u) << bare.output;
    EXPECT_NE(bare.output.find("\n\n\r\n<html>"), std::string::npos) << bare.output;
    EXPECT_NE(bare.output.find(c.marker), std::string::npos) << bare.output;
    EXPECT_TRUE(EndsWith(bare.output, "</body></html>\r\n")) << bare.output;
    return;
  }

  const proctest::Result withProtocol =
      proctest::Run(exe, {{"SERVER_PROTOCOL", "HTTP/1.1"}}, "", "", "", 30000);
  ASSERT_TRUE(withProtocol.started);
  EXPECT_FALSE(withProtocol.timedOut);
  EXPECT_EQ(withProtocol.exitCode, 0);
  const proctest::CgiOutput out = proctest::ParseCgi(withProtocol.output);
  ASSERT_TRUE(out.wellFormed) << withProtocol.output;
  EXPECT_EQ(out.status, c.status) << out.body;
  EXPECT_EQ(out.body, bare.output);

  if (*c.marker == '\0') {
    EXPECT_EQ(bare.output, "");
  } else {
    EXPECT_NE(bare.output.find(c.marker), std::string::npos) << bare.output;
    EXPECT_TRUE(EndsWith(bare.output, golden::PageEnd())) << bare.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NoVariables,
    ::testing::Values(
        // An empty PATH_TRANSLATED lists the module's own folder.
        Case{"lumivane", "200 OK", "Total: 0 dir(s), 1 file(s)"},
        Case{"tessalin", "404 Not Found", "Document not found"},
        Case{"brannock", "404 Not Found", "Document not found"},
        // Any other address than its own gets the empty answer.
        Case{"ostrevin", "200 OK", ""},
        Case{"velmira", "", "<h1>No input file specified</h1>"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.program); });

}  // namespace
