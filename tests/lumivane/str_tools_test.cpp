// The listing's text routines: tables of inputs and exact results.
#include <string>

#include <gtest/gtest.h>

#include "lumivane/str_tools.h"

namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(NormalizePath, RemovesDotStepsWithinTheRoot) {
  const Case cases[] = {
      {"\\", "\\"},
      {"\\.", "\\"},
      {"\\docs\\img\\", "\\docs\\img\\"},
      {"\\a\\.", "\\a"},
      {"\\a\\.\\b", "\\a\\b"},
      {"\\a\\b\\..\\c", "\\a\\c"},
      {"\\a\\b\\..\\..\\c", "\\c"},
      {"\\a\\..\\..\\c", "\\c"},
      {"\\..\\x", "\\x"},
      {"\\..", "\\"},
      {"\\a\\..\\", "\\"},
      {"\\a\\..", ""},
      {"\\a\\..b\\c", "\\a\\..b\\c"},
      {"C:\\", "C:\\"},
      {"C:\\.", "C:"},
      {"C:\\..\\x", "C:\\x"},
      {"C:\\a\\..", "C:"},
      {"\\\\srv\\share\\..\\x", "\\\\srv\\x"},
      {"\\\\srv\\..", "\\\\srv\\"},
      // never above the root
      {"\\..\\..\\x", "\\x"},
      {"C:\\..\\..\\x", "C:\\x"},
      {"", ""},
      {".", ""},
      {"..", ""},
      // several "." steps, one after the other
      {"\\a\\.\\.\\b", "\\a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << "path " << c.in;
}

TEST(HtmlEscape, WritesEntitiesAndKeepsBlankRuns) {
  const Case cases[] = {
      {"a b", "a b"},
      {"a  b", "a &nbsp;b"},
      {"a   b", "a &nbsp;&nbsp;b"},
      {"  x", " &nbsp;x"},
      {" x", " x"},
      {"a\tb", "a&nbsp;b"},
      {"a \t b", "a &nbsp; b"},  // a tab ends a run of blanks
      {"x<y & 'z'", "x&lt;y &amp; &#39;z&#39;"},
      {"\"q\">", "&#34;q&#34;&gt;"},
      {"\r\n", "\r\n<BR>"},
      {"\xA0", "&nbsp;"},
      {"\xC4", "&Auml;"},
      {"\xD7\xDF\xF7\xFF", "&times;&szlig;&divide;&yuml;"},
      {"\x80\x9F\x7F\r", "\x80\x9F\x7F\r"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << "text " << c.in;
}

TEST(HtmlEscape, EntityTableCoversLatin1) {
  EXPECT_STREQ(EntityNames[0], "nbsp");
  EXPECT_STREQ(EntityNames[173 - 160], "shy");
  EXPECT_STREQ(EntityNames[191 - 160], "iquest");
  EXPECT_STREQ(EntityNames[192 - 160], "Agrave");
  EXPECT_STREQ(EntityNames[208 - 160], "ETH");
  EXPECT_STREQ(EntityNames[222 - 160], "THORN");
  EXPECT_STREQ(EntityNames[240 - 160], "eth");
  EXPECT_STREQ(EntityNames[95], "yuml");
}

TEST(UrlEncode, KeepsOnlyDotDigitsAndLetters) {
  const Case cases[] = {
      {"a b.txt", "a%20b.txt"},
      {"x-y_z~", "x%2Dy%5Fz%7E"},
      {"100%", "100%25"},
      {"\xC4", "%C4"},
      {"a/b\\c", "a%2Fb%5Cc"},
      {"AZaz09.", "AZaz09."},
      {"\"&<>", "%22%26%3C%3E"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << "text " << c.in;
}

TEST(ReplaceChar, SwapsSlashes) {
  EXPECT_EQ(ReplaceChar("a.b.c", '.', '-'), "a-b-c");
  EXPECT_EQ(SlashToBackslash("/a/b\\c/"), "\\a\\b\\c\\");
  EXPECT_EQ(BackslashToSlash("\\a\\b/c\\"), "/a/b/c/");
}

}  // namespace
