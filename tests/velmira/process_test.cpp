// The built viewer run as a server or a handler module runs it: its first
// argument, its environment, its standard output.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_test.h"

namespace {

using proctest::Quoted;

// POSIX text is UTF-8, and the page's header says so; on Windows it names
// no character set.
const std::string ContentType = proctest::kWindows ? "text/html" : "text/html; charset=utf-8";
// One more CR LF follows the blank line ending the header block, as in the page the viewer writes.
const std::string Header = "Content-Type: " + ContentType + "\n\n\r\n";

const std::string NoFilePage = Header +
                               "<html><head></head><body>\r\n"
                               "<h1>No input file specified</h1>\r\n"
                               "</body></html>\r\n";

std::string Style(const std::string& size, const std::string& color) {
  return "<textarea style=\"font-size: " + size + "; color: " + color +
         "\" cols=\"60\" rows=\"30\" name=\"text\">";
}

// The size check comes first, so a tail longer than s never reaches compare with a wrapped offset.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Positions of whole lines, in the order given; npos for a missing one.
std::vector<std::size_t> LinePositions(const std::string& text,
                                       const std::vector<std::string>& lines) {
  std::vector<std::size_t> out;
  // A CR LF is needed on both sides, so a text only matches when it is a whole line, not part of a
  // longer one.
  for (const std::string& l : lines) out.push_back(text.find("\r\n" + l + "\r\n"));
  return out;
}

void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  const std::vector<std::size_t> pos = LinePositions(text, lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(pos[i], std::string::npos) << "missing line " << lines[i];
    // Order is only checked between neighbours that were both found, so one missing line gives one
    // failure, not a chain of order failures.
    if (i > 0 && pos[i] != std::string::npos && pos[i - 1] != std::string::npos) {
      EXPECT_LT(pos[i - 1], pos[i]) << lines[i - 1] << " should come before " << lines[i];
    }
  }
}

TEST(ViewerProcess, NoInputFile) {
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram("velmira");
  fx.MakeDir("folder");
  const proctest::Env env = {{"QUERY_STRING", "size=20&color=red"}};
  // "\"\"" passes an empty first argument, and the quoted paths keep blanks inside one argument.
  const struct {
    const char* what;
    std::string args;
  } cases[] = {
      {"no argument", ""},
      {"empty argument", "\"\""},
      {"a directory", Quoted(fx.Path("folder"))},
      {"a path that names nothing", Quoted(fx.Path("missing.txt"))},
  };
  for (const auto& c : cases) {
    const proctest::Result r = proctest::Run(exe, env, "", c.args);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.output, NoFilePage) << c.what;
    // With no file the exit code is 0 too.
    EXPECT_EQ(r.exitCode, 0) << c.what;
  }
}

TEST(ViewerProcess, QuotedPathWithBlanksAndEnvironmentInBlockOrder) {
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram("velmira");
  fx.MakeDir("my docs");
  fx.WriteFile("my docs/read me.txt", "hello\r\n\r\nworld\r\n");
  const std::string path = fx.Path("my docs/read me.txt");
  ASSERT_TRUE(proctest::IsPlainText(path)) << "a path the page would show escaped";
  // The names are given out of alphabetical order, so the check shows the page keeps the block's
  // order and does not sort it.
  const proctest::Env env = {{"ZZ_FIRST", "1"},
                             {"QUERY_STRING", "size=20&color=%23f00"},
                             {"AA_SECOND", "<2>"},
                             {"MM_THIRD", "x=\"3\""}};

  const proctest::Result r = proctest::Run(exe, env, "", Quoted(path));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  // The colour "%23f00" goes into the style as written, with nothing decoded.
  const std::string start = Header + "<html><head></head><body>\r\n<h3>Content of " + path +
                            "</h3>\r\n" + Style("20", "%23f00") +
                            "\r\nhello\r\n\r\nworld\r\nEnvironment variables:\r\n";
  // Only the start, the end and the order of the listed lines are checked, so other entries among
  // them do not matter.
  EXPECT_EQ(r.output.substr(0, start.size()), start);
  EXPECT_TRUE(EndsWith(r.output, "\r\n</textarea>\r\n</body></html>\r\n")) << r.output;
  ExpectInOrder(r.output, {"Environment variables:", "ZZ_FIRST=1",
                           "QUERY_STRING=size=20&amp;color=%23f00", "AA_SECOND=&lt;2&gt;",
                           "MM_THIRD=x=&quot;3&quot;", "</textarea>"});
}

TEST(ViewerProcess, QueryStringAtTheReaderLimit) {
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram("velmira");
  fx.WriteFile("a.txt", "x");
  const std::string head = "size=20&color=";
  const struct {
    std::size_t length;
    const char* size;
    bool colorShown;
  } cases[] = {{4095, "20", true}, {4096, "16", false}};
  for (const auto& c : cases) {
    const std::string color(c.length - head.size(), 'a');
    const proctest::Result r =
        proctest::Run(exe, {{"QUERY_STRING", head + color}}, "", Quoted(fx.Path("a.txt")));
    ASSERT_TRUE(r.started);
    const std::string line = "\r\n" + Style(c.size, c.colorShown ? color : "") + "\r\n";
    EXPECT_NE(r.output.find(line), std::string::npos) << "length " << c.length;
  }
}

TEST(ViewerProcess, UnreadableFileEndsThePageAndExitsWithZero) {
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram("velmira");
  // Under root its stand-in, /proc/self/mem, names the viewer's own memory.
  const proctest::UnreadableFile locked(fx, "locked.txt", "secret\r\n");
  const std::string& path = locked.Path();
  if (path.empty()) GTEST_SKIP() << "no unreadable file here";
  ASSERT_TRUE(proctest::IsPlainText(path)) << "a path the page would show escaped";
  const proctest::Result r = proctest::Run(exe, {{"QUERY_STRING", "size=12"}}, "", Quoted(path));
  ASSERT_TRUE(r.started);
  // The size from the query applies even though the file cannot be read; the colour is empty
  // because the query names none.
  EXPECT_EQ(r.output, Header + "<html><head></head><body>\r\n<h3>Content of " + path +
                          "</h3>\r\n" + Style("12", "") + "\r\n</textarea>\r\n</body></html>\r\n");
  EXPECT_EQ(r.exitCode, 0);
}

TEST(ViewerProcess, AsTheHandlerOfAHandlerModule) {
#ifndef VELMIRA_WITH_BRANNOCK
  GTEST_SKIP() << "this build has no handler module";
#else
  proctest::Fixture fx;
  fx.MakeDir("modules");
  fx.MakeDir("viewer");
  fx.MakeDir("site");
  // The module runs under the name brannock_txt, which modules.dat gives the viewer's path as its
  // executable.
  const std::string module = fx.CopyProgram("brannock", "modules/brannock_txt.exe");
  const std::string viewer = fx.CopyProgram("velmira", "viewer/velmira.exe");
  fx.WriteFile("modules/modules.dat",
               "[brannock_txt]\r\nExecutable=" + viewer + "\r\nModuleDescription=Text files\r\n");
  // Paragraphs: the empty lines of the file end no header block of the page.
  fx.WriteFile("site/notes.txt", "line one\r\n\r\nline <two>\n\nStatus: 302\r\n\r\n\r\nlast\r\n");
  const std::string file = fx.Path("site/notes.txt");
  ASSERT_TRUE(proctest::IsPlainText(file)) << "a path the page would show escaped";

  const proctest::Env env = {{"URL", "/notes.txt"},
                             {"PATH_TRANSLATED", file},
                             {"REQUEST_METHOD", "GET"},
                             {"QUERY_STRING", "size=20&color=red"},
                             {"HTTP_HOST", "localhost"},
                             {"HTTP_COOKIE", "session=s3cret"},
                             {"SERVER_PROTOCOL", "HTTP/1.1"}};
  const proctest::Result r = proctest::Run(module, env);
  ASSERT_TRUE(r.started);
  // The viewer's blank header line already ended the headers, so the "Status: 302" and empty lines
  // of the file stay in the body.
  const proctest::CgiOutput cgi = proctest::ParseCgi(r.output);
  ASSERT_TRUE(cgi.wellFormed) << r.output;
  EXPECT_EQ(cgi.status, "200 OK");
  // The viewer's own header line is the module's one content type.
  const decltype(cgi.headers) headers = {
      {"Content-Type", ContentType}, {"Content-Length", std::to_string(cgi.body.size())}};
  // The module adds only the status and a Content-Length equal to the body's size.
  EXPECT_EQ(cgi.headers, headers);

  // The file's lone "\n" breaks come out as CR LF, and "<two>" is escaped.
  const std::string start = "<html><head></head><body>\r\n<h3>Content of " + file + "</h3>\r\n" +
                            Style("20", "red") +
                            "\r\nline one\r\n\r\nline &lt;two&gt;\r\n\r\nStatus: 302\r\n\r\n\r\n"
                            "last\r\nEnvironment variables:\r\n";
  EXPECT_EQ(cgi.body.substr(0, start.size()), start);
  // Unlike a direct run, the body is expected to end right after "</body></html>", with no CR LF.
  EXPECT_TRUE(EndsWith(cgi.body, "\r\n</textarea>\r\n</body></html>")) << cgi.body;
  // The module adds entries of its own (PHPRC, SCRIPT_FILENAME with the file's path, an empty
  // SERVER_ADMIN), and the cookie is still hidden.
  ExpectInOrder(cgi.body, {"Environment variables:", "PHPRC=e:\\phpapp\\bin_gtk",
                           "QUERY_STRING=size=20&amp;color=red",
                           "SCRIPT_FILENAME=" + file, "HTTP_COOKIE=(hidden)",
                           "SERVER_ADMIN=", "</textarea>"});
#endif
}

}  // namespace
