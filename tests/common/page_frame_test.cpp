// The frame of every page, compared with the golden frame written out in
// full.
#include <gtest/gtest.h>

#include <string>

#include "common/page_frame.h"
#include "tests/support/golden_pages.h"

namespace {

TEST(PageFrame, IsTheGoldenFrame) {
  // Titles and messages are mark-up: they go in as they stand.
  for (const std::string title : {"Index of /a", "", "/a<b>&c=\"d\"", "  blanks  "}) {
    SCOPED_TRACE(title);
    TStringList start, error;
    AddPageHeader(start, title);
    EXPECT_EQ(start.Text(), golden::PageStart(title));
    AddErrorPage(error, title, 404);
    EXPECT_EQ(error.Text(), golden::ErrorPageStart(title, 404));
  }
  TStringList error;
  AddErrorPage(error, "<a&b>", -3);
  EXPECT_EQ(error.Text(), golden::ErrorPageStart("<a&b>", -3));
  TStringList end;
  AddPageFooter(end);
  EXPECT_EQ(end.Text(), golden::PageEnd());
  // The style sheet of every page start, on its own.
  TStringList style;
  AddStyleSheet(style);
  const std::string start = golden::PageStart("");
  const std::size_t from = start.find("<style type=\"text/css\">\r\n");
  const std::size_t to = start.find("</style>\r\n") + 10;
  ASSERT_LT(from, to);
  EXPECT_EQ(style.Text(), start.substr(from, to - from));
}

}  // namespace
