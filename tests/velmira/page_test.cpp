// The viewer's page, built in-process from a file, a query string and a
// given list of environment entries.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_test.h"
#include "velmira/viewer.h"

namespace {

// The whole answer as the viewer writes it.
std::string BuildViewerPage(const std::string& filePath, const std::string& queryString,
                            const std::vector<std::string>& environment) {
  // Each call of the writer appends its piece, so the several pieces a large page is written in
  // come back as one string.
  std::string answer;
  WriteViewerPage(filePath, queryString, environment, [&](std::string_view piece) { answer += piece; });
  return answer;
}

// The header block ends with the blank line "\n\n", and one more CR LF comes before the page; on
// Windows the content type names no character set.
const std::string Header = proctest::kWindows ? "Content-Type: text/html\n\n\r\n"
                                              : "Content-Type: text/html; charset=utf-8\n\n\r\n";

// The whole answer for an empty path, a directory or a path that names nothing. The query string
// and the environment leave no trace in it.
const std::string NoFilePage =
    Header +
    "<html><head></head><body>\r\n"
    "<h1>No input file specified</h1>\r\n"
    "</body></html>\r\n";

// The page lines after the header block, each without its CR LF.
std::vector<std::string> PageLines(const std::string& answer) {
  // An answer that does not start with the header gives no lines, so the callers' size checks fail
  // instead of reading a wrong page.
  if (answer.compare(0, Header.size(), Header) != 0) return {};
  return proctest::CrLfLines(answer.substr(Header.size()));
}

std::string TextAreaLine(const std::string& query) {
  proctest::Fixture fx;
  fx.WriteFile("a.txt", "x");
  const std::vector<std::string> lines = PageLines(BuildViewerPage(fx.Path("a.txt"), query, {}));
  return lines.size() > 2 ? lines[2] : std::string("<<missing>>");
}

std::string Style(const std::string& size, const std::string& color) {
  return "<textarea style=\"font-size: " + size + "; color: " + color +
         "\" cols=\"60\" rows=\"30\" name=\"text\">";
}

// The size is text, not a number, so a case can expect what the page writes, such as "-4".
struct QueryCase {
  const char* query;
  const char* size;
  const char* color;
};

// The query is printed quoted, so the CR, LF, tab and non-ASCII bytes of some cases show in a
// failure message.
void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << "query " << ::testing::PrintToString(std::string(c.query));
}

class ViewerQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ViewerQuery, TextAreaStyle) {
  const QueryCase& c = GetParam();
  EXPECT_EQ(TextAreaLine(c.query), Style(c.size, c.color)) << "query: " << c.query;
}

// Traced cases: "020" is 20, with no octal. "0x14" and "$14" are hexadecimal 20. 2147483648 is
// 2^31, beyond int32, so the size falls back to 16. In "color=<b>&amp;" the "&" ends the part, and
// the "<" of "<b>" rejects it. In "color=a=b" the value "a=b" holds a "=" and is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerQuery,
    ::testing::Values(
        QueryCase{"size=20&color=red", "20", "red"},
        QueryCase{"SIZE=20&Color=red", "20", "red"},
        QueryCase{"", "16", ""},
        QueryCase{"color=red", "16", "red"},
        QueryCase{"size=abc", "16", ""},
        QueryCase{"size=", "16", ""},
        QueryCase{"size=020", "20", ""},
        QueryCase{"size=0x14", "20", ""},
        QueryCase{"size=$14", "20", ""},
        QueryCase{"size=%2020", "16", ""},             // no decoding
        QueryCase{"size=2147483648", "16", ""},        // beyond 32 bits
        QueryCase{"size=-4", "-4", ""},
        QueryCase{"size=20&size=30", "20", ""},
        QueryCase{"size&size=20", "20", ""},           // a part without "=" is skipped
        QueryCase{"x=1\r\nsize=20\rcolor=blue", "20", "blue"},  // line breaks cut parts too
        QueryCase{"color=%23f00", "16", "%23f00"},
        // A colour is written with letters, digits, "#", "(", ")", ",", ".",
        // "%", "+" and blanks; anything else leaves the colour out.
        QueryCase{"color=#F00", "16", "#F00"},
        QueryCase{"color=rgb(0, 12.5%, 100%)", "16", "rgb(0, 12.5%, 100%)"},
        QueryCase{"color=dark+red", "16", "dark+red"},  // no decoding: the plus stays
        QueryCase{"size=20&color=red;position:fixed;top:0;left:0;width:100vw;height:100vh;"
                  "background:url(//attacker.example/x.png)",
                  "20", ""},
        QueryCase{"color=red;", "16", ""},
        QueryCase{"color=red:", "16", ""},
        QueryCase{"color=a=b", "16", ""},
        QueryCase{"color=red\tblue", "16", ""},
        QueryCase{"color=\xc3\xa9", "16", ""},
        QueryCase{"color=red\" onmouseover=\"alert(1)", "16", ""},
        QueryCase{"color=<b>&amp;", "16", ""},
        QueryCase{"color=bad;&color=red", "16", ""}));  // the first one counts, as for size

// The lines of the text area between its start and "Environment variables:".
std::vector<std::string> FileLines(const std::string& content) {
  // Only the lines after the "<textarea" line are kept, because the push comes before inArea is
  // set.
  proctest::Fixture fx;
  fx.WriteFile("f.txt", content);
  const std::vector<std::string> lines = PageLines(BuildViewerPage(fx.Path("f.txt"), "", {}));
  std::vector<std::string> out;
  bool inArea = false;
  for (const std::string& l : lines) {
    if (l == "Environment variables:") return out;
    if (inArea) out.push_back(l);
    if (l.rfind("<textarea", 0) == 0) inArea = true;
  }
  // Without an "Environment variables:" line a marker is added, so such a page never equals an
  // expected list.
  out.push_back("<<no Environment variables: line>>");
  return out;
}

struct FileCase {
  std::string content;
  std::vector<std::string> lines;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << "content " << ::testing::PrintToString(c.content);
}

class ViewerFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ViewerFile, TextAreaLines) {
  EXPECT_EQ(FileLines(GetParam().content), GetParam().lines);
}

using V = std::vector<std::string>;
// A break at the very end adds no line, but "\n\n" after text ends one empty line. The two cases
// with a NUL are built with an explicit length, so the NUL stays in the file; the text stops at
// it. The last case shows that "</textarea>" in a file is escaped and cannot close the area.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerFile,
    ::testing::Values(
        FileCase{"", V{}},
        FileCase{"one\r\ntwo", V{"one", "two"}},
        FileCase{"one\r\ntwo\r\n", V{"one", "two"}},
        FileCase{"one\ntwo\n", V{"one", "two"}},
        FileCase{"one\rtwo\r", V{"one", "two"}},
        FileCase{"one\r\n\r\ntwo", V{"one", "", "two"}},
        FileCase{"one\n\n", V{"one", ""}},
        FileCase{std::string("one\r\ntw\0o\r\nthree", 15), V{"one", "tw"}},
        FileCase{std::string("\0abc", 4), V{}},
        FileCase{"a < b & \"c\"\r\n</textarea><script>",
                 V{"a &lt; b &amp; &quot;c&quot;", "&lt;/textarea&gt;&lt;script&gt;"}}));

// The environment keeps the given order (ZED before ALPHA), an entry starting with "=" is shown as
// it stands, and "<", ">" and "&" are escaped. The file's final CR LF adds no empty line.
TEST(ViewerPage, WholeAnswerForAFile) {
  proctest::Fixture fx;
  fx.WriteFile("t.txt", "first\r\n\r\nthird\r\n");
  const std::string path = fx.Path("t.txt");
  // The expected text holds the path unescaped, which is only right for a path escaping leaves as
  // it is.
  ASSERT_TRUE(proctest::IsPlainText(path)) << "a path the page would show escaped";
  const std::string answer = BuildViewerPage(
      path, "size=20&color=red", {"ZED=1", "=C:=C:\\web", "ALPHA=<2>", "MID=a&b"});
  EXPECT_EQ(answer,
            Header +
            "<html><head></head><body>\r\n"
            "<h3>Content of " + path + "</h3>\r\n"
            "<textarea style=\"font-size: 20; color: red\" cols=\"60\" rows=\"30\" name=\"text\">\r\n"
            "first\r\n"
            "\r\n"
            "third\r\n"
            "Environment variables:\r\n"
            "ZED=1\r\n"
            "=C:=C:\\web\r\n"
            "ALPHA=&lt;2&gt;\r\n"
            "MID=a&amp;b\r\n"
            "</textarea>\r\n"
            "</body></html>\r\n");
}

// The names are compared without regard to case, and an empty value is hidden too. HTTP_COOKIES
// and COOKIE differ from the hidden names and stay shown.
TEST(ViewerPage, CookiesAndCredentialsAreHidden) {
  proctest::Fixture fx;
  fx.WriteFile("t.txt", "x");
  const std::vector<std::string> lines = PageLines(BuildViewerPage(
      fx.Path("t.txt"), "",
      {"HTTP_COOKIE=session=s3cret; theme=dark", "HTTP_AUTHORIZATION=Basic dXNlcjpwYXNz",
       "http_cookie=lower", "HTTP_COOKIE=", "HTTP_COOKIES=shown", "COOKIE=shown"}));
  const std::vector<std::string> expected = {
      "HTTP_COOKIE=(hidden)", "HTTP_AUTHORIZATION=(hidden)", "http_cookie=(hidden)",
      "HTTP_COOKIE=(hidden)", "HTTP_COOKIES=shown", "COOKIE=shown", "</textarea>"};
  ASSERT_GE(lines.size(), expected.size());
  // The range ends one before the last line, leaving out "</body></html>", and covers the six
  // entries and "</textarea>".
  EXPECT_EQ(std::vector<std::string>(lines.end() - 1 - static_cast<std::ptrdiff_t>(expected.size()),
                                     lines.end() - 1),
            expected);
}

// The file is read in pieces of a megabyte: a line end or a NUL at the seam
// of two of them counts as in one piece. (No "nul.txt": on Windows that
// name opens the null device.)
TEST(ViewerPage, LinesAcrossTheReadPieces) {
  // a is 2^20 - 1 = 1048575 bytes. In crlf.txt the CR is the last byte of the first piece and the
  // LF the first byte of the second; afterCr carries over, so no empty line appears.
  proctest::Fixture fx;
  const std::string a((1 << 20) - 1, 'a');
  fx.WriteFile("crlf.txt", a + "\r\nb\r\n");
  // "b" ends the first piece, and "c" and the NUL come in the second. The open line carries over,
  // so a + "bc" is one line and "gone" is never shown.
  fx.WriteFile("zero.txt", a + "bc" + std::string(1, '\0') + "gone\r\n");
  // The two CRs fall on both sides of the seam and are two line ends: a, an empty line, then "c".
  fx.WriteFile("cr.txt", a + "\r\rc");
  const auto area = [&](const char* name) {
    std::vector<std::string> lines = PageLines(BuildViewerPage(fx.Path(name), "", {"E=1"}));
    // the text area's lines: after its start, before the environment
    return std::vector<std::string>(lines.begin() + 3, lines.end() - 4);
  };
  EXPECT_EQ(area("crlf.txt"), (std::vector<std::string>{a, "b"}));
  EXPECT_EQ(area("zero.txt"), (std::vector<std::string>{a + "bc"}));
  EXPECT_EQ(area("cr.txt"), (std::vector<std::string>{a, "", "c"}));
}

TEST(ViewerPage, PathIsEscaped) {
  proctest::Fixture fx;
  fx.WriteFile("a&b.txt", "x");
  const std::vector<std::string> lines = PageLines(BuildViewerPage(fx.Path("a&b.txt"), "", {}));
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(lines[1].rfind("<h3>Content of ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("a&amp;b.txt</h3>"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("a&b"), std::string::npos) << lines[1];
}

TEST(ViewerPage, NoFile) {
  proctest::Fixture fx;
  fx.MakeDir("sub");
  // An empty path, a directory and a missing file all give the same page whatever the query or the
  // environment.
  for (const std::string& path : {std::string(), fx.Path("sub"), fx.Path("missing.txt")}) {
    EXPECT_EQ(BuildViewerPage(path, "size=20", {"A=1"}), NoFilePage) << "path: " << path;
  }
}

TEST(ViewerPage, UnreadableFileStillEndsThePage) {
  proctest::Fixture fx;
  const proctest::UnreadableFile locked(fx, "locked.txt", "secret\r\n");
  const std::string& path = locked.Path();
  // An empty path means the fixture could make no unreadable file here.
  if (path.empty()) GTEST_SKIP() << "no unreadable file here";
  ASSERT_TRUE(proctest::IsPlainText(path)) << "a path the page would show escaped";
  const std::string answer = BuildViewerPage(path, "color=red", {"A=1"});
  // The size falls back to 16 and the colour applies. The text area is empty and has no
  // environment lines, because reading fails before any of the file is written.
  EXPECT_EQ(answer,
            Header +
            "<html><head></head><body>\r\n"
            "<h3>Content of " + path + "</h3>\r\n"
            "<textarea style=\"font-size: 16; color: red\" cols=\"60\" rows=\"30\" name=\"text\">\r\n"
            "</textarea>\r\n"
            "</body></html>\r\n");
}

}  // namespace
