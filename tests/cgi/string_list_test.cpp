/*
 * These tests cover TStringList, a list of lines. Text and TakeText join the lines with CR LF,
 * SetText splits text at CR LF, LF or a lone CR, and name=value lines are looked up by name in any
 * letter case. LinesOf fills a list from text and copies its lines out for comparison.
 */
#include "cgi/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  TStringList list;
  list.SetText(text);
  return {list.begin(), list.end()};
}

// The last line and empty lines get their CR LF too; an empty list gives "".
TEST(TStringList, TextEndsEveryLineWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("<html>");
  list.Add("");
  list.Add("</html>");
  EXPECT_EQ(list.Text(), "<html>\r\n\r\n</html>\r\n");
}

// TakeText leaves the list empty. When a line has enough spare capacity, the joined text reuses
// that line's buffer, checked by comparing data pointers with and without a 4096-byte reserve.
TEST(TStringList, TakeTextIsTheTextAndBuildsItInALineWithRoom) {
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "a long line with room" : "no line with room");
    TStringList list;
    EXPECT_EQ(list.TakeText(), "");
    std::string rows = "<tr>1</tr>\r\n<tr>2</tr>";
    if (room) rows.reserve(4096);
    const char* const rowsAt = rows.data();
    list.Add("<table>");
    // Moving keeps rows' buffer, so rowsAt still points into the stored line.
    list.Add(std::move(rows));
    list.Add("</table>");
    const std::string expected = list.Text();
    const std::string text = list.TakeText();
    EXPECT_EQ(text, "<table>\r\n<tr>1</tr>\r\n<tr>2</tr>\r\n</table>\r\n");
    EXPECT_EQ(text, expected);
    // With room, the long line's buffer holds the text: no copy of it.
    EXPECT_EQ(text.data() == rowsAt, room);
    EXPECT_TRUE(list.Empty());
  }
}

TEST(TStringList, SetTextSplitsAtEveryLineBreak) {
  using V = std::vector<std::string>;
  EXPECT_EQ(LinesOf(""), V{});
  EXPECT_EQ(LinesOf("a"), V{"a"});
  EXPECT_EQ(LinesOf("a\r\n"), V{"a"});
  EXPECT_EQ(LinesOf("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(LinesOf("a\n\nb\n"), (V{"a", "", "b"}));
  // CR LF counts as one break, and a final break adds no empty line.
  EXPECT_EQ(LinesOf("\r\n"), V{""});
  EXPECT_EQ(LinesOf("a\n\r"), (V{"a", ""}));  // LF then a lone CR: two breaks
}

TEST(TStringList, SetTextReplacesAndRoundTrips) {
  TStringList list;
  list.Add("old");
  list.SetText("x=1\r\ny=2\r\n");
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Text(), "x=1\r\ny=2\r\n");
}

TEST(TStringList, NamesAndValues) {
  TStringList list;
  list.Add("delete=0");
  list.Add("noequals");
  list.Add("MName=first=with=equals");
  list.Add("mname=second");
  list.Add("empty=");
  list.Add("=nameless");

  EXPECT_EQ(list.Names(0), "delete");
  // A line without "=" has an empty name.
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.Names(2), "MName");
  EXPECT_EQ(list.Names(5), "");

  // The first line whose name matches without regard to letter case.
  EXPECT_EQ(list.Values("mname"), "first=with=equals");
  EXPECT_EQ(list.IndexOfName("MNAME"), 2);
  EXPECT_EQ(list.Values("DELETE"), "0");
  EXPECT_EQ(list.Values("empty"), "");
  EXPECT_EQ(list.IndexOfName("empty"), 4);
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.IndexOfName("missing"), -1);
  // A line without "=" is no name=value line.
  EXPECT_EQ(list.IndexOfName("noequals"), -1);
  // "=nameless" has the empty name, so Values("") finds it.
  EXPECT_EQ(list.Values(""), "nameless");
}

}  // namespace
