// The listing's text routines: tables of inputs and exact results.
#include <string>

#include <gtest/gtest.h>

#include "cgi/escape.h"
#include "lumivane/str_tools.h"
#include "platform/system.h"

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
      {"\x01\x7F\r", "\x01\x7F\r"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << "text " << c.in;
}

// The bytes 128 to 255 as ANSI text (Windows).
TEST(HtmlEscape, AnsiTextNamesTheLatin1Characters) {
  if (platform::TextIsUtf8) GTEST_SKIP() << "the system's text is UTF-8";
  const Case cases[] = {
      {"\xA0", "&nbsp;"},
      {"\xC4", "&Auml;"},
      {"\xD7\xDF\xF7\xFF", "&times;&szlig;&divide;&yuml;"},
      {"\x80\x9F\x7F\r", "\x80\x9F\x7F\r"},
      {"caf\xE9  \xE9", "caf&eacute; &nbsp;&eacute;"},
      {"caf\xC3\xA9", "caf&Atilde;&copy;"},  // UTF-8 bytes are two Latin-1 characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlEscape(c.in), c.out) << "text " << c.in;
    EXPECT_TRUE(IsPageText(c.in)) << "text " << c.in;  // every byte is a character
  }
}

// The bytes 128 to 255 as UTF-8 text (POSIX): valid characters stay, each
// byte of an invalid sequence is the replacement character.
TEST(HtmlEscape, Utf8TextKeepsValidCharactersAndReplacesEachInvalidByte) {
  if (!platform::TextIsUtf8) GTEST_SKIP() << "the system's text is ANSI";
  const std::string R = "&#65533;";
  const Case cases[] = {
      // valid: 2, 3 and 4 bytes, and the first and last of each length
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.data", "\xE6\x97\xA5\xE6\x9C\xAC.data"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF"},                  // U+0080, U+07FF
      {"\xE0\xA0\x80\xEF\xBF\xBF", "\xE0\xA0\x80\xEF\xBF\xBF"},      // U+0800, U+FFFF
      {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},      // U+D7FF, U+E000
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},  // U+10000, U+10FFFF
      {"\xC2\xA0", "\xC2\xA0"},  // U+00A0 stays a character, no "&nbsp;"
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD itself
      // lone continuation bytes
      {"a\x80" "b", "a" + R + "b"},
      {"\xA0", R},
      {"\xBF\xBF", R + R},
      // cut short at the end and in the middle
      {"ab\xC3", "ab" + R},
      {"ab\xE6\x97", "ab" + R + R},
      {"\xF0\x9F\x98", R + R + R},
      {"\xE6\x97x", R + R + "x"},
      {"\xF0\x9F\x98.txt", R + R + R + ".txt"},
      {"\xC3 \xA9", R + " " + R},
      {"\xE6\xE6\x97\xA5", R + "\xE6\x97\xA5"},  // a new lead byte ends the first
      // overlong forms
      {"\xC0\xAF", R + R},
      {"\xC1\xBF", R + R},
      {"\xE0\x80\xAF", R + R + R},
      {"\xE0\x9F\xBF", R + R + R},
      {"\xF0\x8F\xBF\xBF", R + R + R + R},
      // surrogates U+D800 and U+DFFF
      {"\xED\xA0\x80", R + R + R},
      {"\xED\xBF\xBF", R + R + R},
      // above U+10FFFF
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\xF5\x80\x80\x80", R + R + R + R},
      {"\xF8\x88\x80\x80\x80", R + R + R + R + R},
      // bytes that never occur
      {"\xFF\xFE", R + R},
      {"bad\xFF.txt", "bad" + R + ".txt"},
      // mixed with the ASCII escapes
      {"<caf\xC3\xA9> & \xFF'x'", "&lt;caf\xC3\xA9&gt; &amp; " + R + "&#39;x&#39;"},
      {"\xC3\xA9  \xC3\xA9", "\xC3\xA9 &nbsp;\xC3\xA9"},
      {"x \xC3\xA9 y", "x \xC3\xA9 y"},  // a character ends a run of blanks
      {"x \xFF y", "x " + R + " y"},
      {"\xC3\xA9\x80\t\n", "\xC3\xA9" + R + "&nbsp;\n<BR>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlEscape(c.in), c.out) << "text " << c.in;
    // The page text test agrees: a text is valid where no byte is replaced.
    EXPECT_EQ(IsPageText(c.in), c.out.find(R) == std::string::npos) << "text " << c.in;
  }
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

TEST(ReplaceChar, SwapsSlashes) {
  EXPECT_EQ(ReplaceChar("a.b.c", '.', '-'), "a-b-c");
  EXPECT_EQ(SlashToBackslash("/a/b\\c/"), "\\a\\b\\c\\");
  EXPECT_EQ(BackslashToSlash("\\a\\b/c\\"), "/a/b/c/");
}

}  // namespace
