// tessalin.exe run as the server runs it, with cgi_child standing in for perl.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "tests/support/golden_pages.h"
#include "tests/support/process_test.h"
#include "tests/support/time_out.h"

namespace {

using proctest::Env;

// Each test gets a fresh folder holding a copy of tessalin, a copy of cgi_child named perl.exe,
// and cgi/hello.pl. Tests then point PerlPath at that perl by writing modules.dat.
class Tessalin : public ::testing::Test {
 protected:
  void SetUp() override {
    exe = dir.CopyProgram("tessalin");
    perl = dir.CopyProgram("cgi_child", "perl.exe");
    // The doubled backslashes put literal \n escapes into the file. The script's header line and
    // the body "hello" are therefore split by an empty line, and the real newline ends the one
    // write line.
    dir.WriteFile("cgi/hello.pl", "write Content-type: text/plain\\n\\nhello\n");
  }

  // Replaces modules.dat whole on each call, so a test that calls it again starts from only the
  // sections it passes. Every caller ends its lines with CR LF.
  void WriteModules(const std::string& sections) { dir.WriteFile("modules.dat", sections); }

  // Runs one request and parses the program's output as a CGI answer. An empty program means the
  // copied tessalin; passing another copy runs the module under that copy's name.
  proctest::CgiOutput Request(Env env, const std::string& body = "",
                              const std::string& program = "") {
    // Appended after the caller's entries, so every request made through here carries a protocol.
    // WithoutServerProtocolTheBodyAlone bypasses this helper to run without one.
    env.emplace_back("SERVER_PROTOCOL", "HTTP/1.1");
    // Only a request with a body gets a length and goes through FromOwnPage, so a GET carries no
    // CONTENT_LENGTH. For example, "Timeout=9000&Extra=a+b" gives CONTENT_LENGTH=22.
    if (!body.empty()) {
      env.emplace_back("CONTENT_LENGTH", std::to_string(body.size()));
      env = proctest::FromOwnPage(env);
    }
    proctest::Result r = proctest::Run(program.empty() ? exe : program, env, body);
    // These are EXPECTs rather than ASSERTs, so the helper still returns the parsed output. The
    // raw output is printed when it does not parse.
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    proctest::CgiOutput out = proctest::ParseCgi(r.output);
    EXPECT_TRUE(out.wellFormed) << r.output;
    return out;
  }

  std::string Script(const std::string& rel) { return dir.Path(rel); }

  // The page lines between the error page's start and the page end.
  static std::string ErrorPage(const std::string& msg, const std::string& middle) {
    // Every caller checks a 404 status, so the page start is built with that code.
    return golden::ErrorPageStart(msg, 404) + middle + golden::PageEnd();
  }

  proctest::Fixture dir;
  std::string exe, perl;
};

TEST_F(Tessalin, RunsTheScript) {
  WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=60000\r\n");
  auto out = Request({{"URL", "/cgi/hello.pl"}, {"PATH_TRANSLATED", Script("cgi/hello.pl")},
                      {"REQUEST_METHOD", "GET"}});
  EXPECT_EQ(out.status, "200 OK");
  // The header list must hold exactly these two, in this order. Content-Length is 5, the byte
  // count of "hello".
  const decltype(out.headers) headers = {{"Content-Type", "text/plain"}, {"Content-Length", "5"}};
  EXPECT_EQ(out.headers, headers);
  EXPECT_EQ(out.body, "hello");
}

TEST_F(Tessalin, AdministrationAddress) {
  const std::string modules = "[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=7000\r\n";
  WriteModules(modules);
  const std::string start = golden::PageStart("tessalin") +
                            "<h2>Module tessalin</h2>\r\n<hr>\r\n"
                            "<p class=\"bold\">Module tessalin allow execution of perl scripts</p>\r\n"
                            "<p>By default, module executes scripts with extension .pl and .cgi \r\n"
                            "<p class=\"bold\">Module entries</p>\r\n";
  const std::string footer = golden::PageEnd();

  // A GET, also with a query string, writes nothing.
  auto out = Request({{"URL", "/$tessalin"}, {"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "Timeout=1"}});
  EXPECT_EQ(out.status, "200 OK");
  // The page is checked by its fixed start and end. Of the form in between, only the time-out
  // value read from modules.dat is probed.
  EXPECT_EQ(out.body.substr(0, start.size()), start);
  EXPECT_NE(out.body.find("value=\"7000\""), std::string::npos);
  ASSERT_GE(out.body.size(), footer.size());
  EXPECT_EQ(out.body.substr(out.body.size() - footer.size()), footer);
  // The file is unchanged byte for byte, so the Timeout=1 in the query string was not written.
  EXPECT_EQ(dir.ReadFile("modules.dat"), modules);

  // A POST writes its fields first; the page shows them.
  out = Request({{"URL", "/$tessalin"}, {"REQUEST_METHOD", "POST"}}, "Timeout=9000&Extra=a+b");
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_NE(out.body.find("value=\"9000\""), std::string::npos);
  // The form body's "a+b" is decoded to "a b". A field that modules.dat lacked is written and
  // shown too.
  EXPECT_NE(out.body.find("value=\"a b\""), std::string::npos);
  EXPECT_NE(dir.ReadFile("modules.dat").find("Timeout=9000"), std::string::npos);

  // In other letter case it is a script request.
  out = Request({{"URL", "/$Tessalin"}, {"REQUEST_METHOD", "GET"}});
  EXPECT_EQ(out.status, "404 Not Found");
  EXPECT_NE(out.body.find("Document not found"), std::string::npos);
}

// The alias sends /cgi to a folder holding another hello.pl. When PATH_TRANSLATED names an
// existing file, that file runs and the alias is not used.
TEST_F(Tessalin, PathTranslatedBeforeAliases) {
  WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=60000\r\n");
  dir.WriteFile("alias/hello.pl", "write X: 1\\n\\naliased\n");
  dir.WriteFile("aliases.dat", "[/cgi]\r\npath=" + dir.Path("alias") + "\r\n");
  auto out = Request({{"URL", "/cgi/hello.pl"}, {"PATH_TRANSLATED", Script("cgi/hello.pl")},
                      {"REQUEST_METHOD", "GET"}});
  EXPECT_EQ(out.body, "hello");
  // No file at PathTranslated (empty, or a folder): the alias gives the script.
  for (const std::string& translated : {std::string(), dir.Path("cgi")}) {
    out = Request({{"URL", "/cgi/hello.pl"}, {"PATH_TRANSLATED", translated},
                   {"REQUEST_METHOD", "GET"}, {"HTTP_HOST", "localhost:8080"}});
    EXPECT_EQ(out.body, "aliased") << translated;
  }
}

TEST_F(Tessalin, DocumentNotFoundBeforeHandlerNotFound) {
  // PerlPath names a file that does not exist, and /x.pl has no PATH_TRANSLATED. The expected page
  // reports the missing document, not the missing handler.
  WriteModules("[tessalin]\r\nPerlPath=" + dir.Path("no-perl.exe") + "\r\n");
  auto out = Request({{"URL", "/x.pl"}, {"REQUEST_METHOD", "GET"}, {"HTTP_HOST", "example:81"}});
  EXPECT_EQ(out.status, "404 Not Found");
  EXPECT_EQ(out.body,
            ErrorPage("Document not found",
                      "<h3>The requested URL /x.pl was not found on this server.</h3>\r\n"
                      "<h3>Host: example:81</h3>\r\n"
                      "<p>If you entered the URL manually please check your spelling and try "
                      "again</p>\r\n"));
}

// The URL, the host and the referer are all HTML-escaped: <, >, & and the double quote become
// entities. The referer appears twice in the page.
TEST_F(Tessalin, DocumentNotFoundEscapesRequestValues) {
  WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=60000\r\n");
  auto out = Request({{"URL", "/<script>a&b</script>.pl"},
                      {"REQUEST_METHOD", "GET"},
                      {"HTTP_HOST", "h<i>"},
                      {"HTTP_REFERER", "http://r/\"><script>x</script>"}});
  EXPECT_EQ(out.status, "404 Not Found");
  EXPECT_EQ(out.body,
            ErrorPage("Document not found",
                      "<h3>The requested URL /&lt;script&gt;a&amp;b&lt;/script&gt;.pl was not "
                      "found on this server.</h3>\r\n"
                      "<h3>Host: h&lt;i&gt;</h3>\r\n"
                      "<p>The link on the <a href=\"http://r/&quot;&gt;&lt;script&gt;x&lt;/"
                      "script&gt;\">referring page</a>  is probably wrong or outdated.\r\n"
                      "Please inform the author of <a href=\"http://r/&quot;&gt;&lt;script&gt;x&lt;/"
                      "script&gt;\">that page</a> about the error.</p>\r\n"));
}

TEST_F(Tessalin, HandlerFileNotFound) {
  const std::string page =
      ErrorPage("Handler file not found",
                "<h3>Handler executable was not found.</h3>\r\n"
                "<p>Corvenna Webserver needs some additional information to process your "
                "request.\r\n"
                "Click <strong><a href=\"/$tessalin\">here</a></strong> to modify perl path "
                "variable\r\n"
                "</p>\r\n");
  // Three module files that give no usable interpreter: an empty PerlPath, no PerlPath, and a
  // PerlPath naming a folder. All three must give the same page, which links to /$tessalin.
  for (const std::string& modules :
       {std::string("[tessalin]\r\nPerlPath=\r\n"), std::string("[tessalin]\r\nTimeout=1\r\n"),
        "[tessalin]\r\nPerlPath=" + dir.Path("cgi") + "\r\n"}) {
    WriteModules(modules);
    auto out = Request({{"URL", "/cgi/hello.pl"}, {"PATH_TRANSLATED", Script("cgi/hello.pl")},
                        {"REQUEST_METHOD", "GET"}});
    EXPECT_EQ(out.status, "404 Not Found") << modules;
    EXPECT_EQ(out.body, page) << modules;
  }
}

TEST_F(Tessalin, CopyReadsPerlPathFromItsOwnSectionAndTimeoutFromTessalin) {
  // perl2 is a copy of tessalin itself. The later checks show that the copy takes its section name
  // and administration address from its file name.
  const std::string perl2 = dir.CopyProgram("tessalin", "perl2.exe");
  // The header and "slow" are written first, then the script sleeps 3000 ms.
  dir.WriteFile("cgi/slow.pl", "write X: 1\\n\\nslow\nsleep 3000\n");
  Env slow = {{"URL", "/cgi/slow.pl"}, {"PATH_TRANSLATED", Script("cgi/slow.pl")},
              {"REQUEST_METHOD", "GET"}};

  // Its own section has no PerlPath: the one of "tessalin" is not used.
  WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=60000\r\n");
  auto out = Request(slow, "", perl2);
  EXPECT_EQ(out.status, "404 Not Found");
  EXPECT_NE(out.body.find("<a href=\"/$perl2\">"), std::string::npos);

  // The time-out comes from "tessalin", not from "perl2".
  WriteModules("[tessalin]\r\nTimeout=300\r\n[perl2]\r\nPerlPath=" + perl +
               "\r\nTimeout=60000\r\n");
  out = Request(slow, "", perl2);
  // The 300 ms time-out from the tessalin section ends the 3000 ms sleep, so the answer is the
  // time-out page even though the script already wrote a header. perl2's own Timeout of 60000 is
  // not used.
  EXPECT_EQ(out.status, "500 Internal Server Error");
  EXPECT_EQ(out.body,
            "<html><body><h1><center>Process is now terminated</center></body></html>\r\n");

  // 0x1388 is 5000.
  WriteModules("[tessalin]\r\nTimeout=0x1388\r\n[perl2]\r\nPerlPath=" + perl + "\r\n");
  // The sleep is cut to 300 ms, which ends well inside the hexadecimal time-out. perl2 has no
  // Timeout here, so only the tessalin value applies.
  dir.WriteFile("cgi/slow.pl", "write X: 1\\n\\nslow\nsleep 300\n");
  out = Request(slow, "", perl2);
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.body, "slow");

  // Its administration address is /$perl2.
  out = Request({{"URL", "/$perl2"}, {"REQUEST_METHOD", "GET"}}, "", perl2);
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_NE(out.body.find("<h2>Module perl2</h2>"), std::string::npos);
}

TEST_F(Tessalin, TimeoutOfZeroOrLessIsNone) {
  dir.WriteFile("cgi/slow.pl", "write X: 1\\n\\nslow\nsleep 300\n");
  // If either value were taken as a time-out in milliseconds, the 300 ms sleep would outrun it. A
  // 200 answer shows both mean no limit.
  for (const char* timeout : {"0", "-1"}) {
    SCOPED_TRACE(timeout);
    WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=" + timeout + "\r\n");
    const auto out = Request({{"URL", "/cgi/slow.pl"}, {"PATH_TRANSLATED", Script("cgi/slow.pl")},
                              {"REQUEST_METHOD", "GET"}});
    EXPECT_EQ(out.status, "200 OK");
    EXPECT_EQ(out.body, "slow");
  }
}

#ifndef _WIN32
// On POSIX a backslash is a character of a name: the server checked the path
// with that meaning, and no script outside the site may answer for it.
TEST_F(Tessalin, BackslashesInThePathDoNotClimbOutOfTheSite) {
  WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=60000\r\n");
  dir.WriteFile("outside/x.pl", "write X: 1\\n\\nfound\n");
  dir.MakeDir("www");
  // The URL spells the backslashes as %5C. On POSIX, PATH_TRANSLATED then names one odd file
  // inside the empty www folder, so the answer is 404 even though outside/x.pl exists.
  const auto out = Request({{"URL", "/%5C..%5Coutside%5Cx.pl"},
                            {"PATH_TRANSLATED", dir.Path("www") + "/\\..\\outside\\x.pl"},
                            {"REQUEST_METHOD", "GET"}});
  EXPECT_EQ(out.status, "404 Not Found");
  EXPECT_NE(out.body.find("Document not found"), std::string::npos);
}

// A script whose name holds double quotes reaches the interpreter as one
// argument, with no option of the name's making.
TEST_F(Tessalin, ScriptNameWithQuotesIsOneArgument) {
  WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=60000\r\n");
  // The name holds a quote, a blank and a second quote, so a command line built by quoting would
  // break it into pieces.
  const std::string name = "cgi/q\" \"--evil.pl";
  dir.WriteFile(name, "write X: 1\\n\\n\nargs\n");
  const auto out = Request({{"URL", "/cgi/x.pl"}, {"PATH_TRANSLATED", Script(name)},
                            {"REQUEST_METHOD", "GET"}});
  EXPECT_EQ(out.status, "200 OK");
  // The args directive writes the arguments the child received. A body of the full path plus one
  // newline means a single argument.
  EXPECT_EQ(out.body, Script(name) + "\n");
}

// The alias road with a real perl: the resolved path names the script as
// the file system spells it.
TEST_F(Tessalin, AliasRunsARealPerlScript) {
  const std::string realPerl = "/usr/bin/perl";
  // Needs a real interpreter; the test is skipped where none is installed.
  if (!platform::FileExists(realPerl)) GTEST_SKIP() << "no " << realPerl;
  WriteModules("[tessalin]\r\nPerlPath=" + realPerl + "\r\nTimeout=60000\r\n");
  dir.WriteFile("scripts/sub/x.pl",
                "print \"Content-Type: text/plain\\n\\nalias ok $ENV{SCRIPT_FILENAME}\";\n");
  dir.WriteFile("aliases.dat", "[/al]\r\npath=" + dir.Path("scripts") + "\r\n");
  const auto out = Request({{"URL", "/al/sub/x.pl"}, {"PATH_TRANSLATED", ""},
                            {"REQUEST_METHOD", "GET"}, {"HTTP_HOST", "localhost"}});
  EXPECT_EQ(out.status, "200 OK");
  // The expected SCRIPT_FILENAME keeps the doubled slash between the alias folder and sub/x.pl,
  // because the body is compared byte for byte.
  EXPECT_EQ(out.body, "alias ok " + dir.Path("scripts") + "//sub/x.pl");
}

// A script that leaves a process of a session of its own holding its
// output: the request still ends within the time-out and the grace, with
// the time-out page, and the module ends.
TEST_F(Tessalin, OutputHeldOutsideTheTreeStillEndsTheRequest) {
  const std::string realPerl = "/usr/bin/perl";
  if (!platform::FileExists(realPerl)) GTEST_SKIP() << "no " << realPerl;
  const int timeOut = 4000;
  WriteModules("[tessalin]\r\nPerlPath=" + realPerl + "\r\nTimeout=" + std::to_string(timeOut) +
               "\r\n");
  // The parent prints its header and exits at once. Its forked child starts a session of its own
  // and sleeps 20 s while still holding the output.
  dir.WriteFile("cgi/daemon.pl",
                "use POSIX ();\n$| = 1;\nprint \"Content-Type: text/plain\\n\\nstarted\";\n"
                "if (fork() == 0) { POSIX::setsid(); sleep 20; exit 0; }\nexit 0;\n");
  const proctest::TStopwatch stopwatch;
  const auto out = Request({{"URL", "/cgi/daemon.pl"}, {"PATH_TRANSLATED", Script("cgi/daemon.pl")},
                            {"REQUEST_METHOD", "GET"}});
  // Elapsed time must fall inside the time-out plus the grace, not the 20 s the forked process
  // sleeps.
  EXPECT_TRUE(
      proctest::EndedByTimeOut(stopwatch.ElapsedMs(), timeOut, proctest::TTimeOutEnd::AfterTheGrace));
  EXPECT_EQ(out.status, "500 Internal Server Error");
  // The header and "started" were already written, yet the answer is the time-out page.
  EXPECT_EQ(out.body, "<html><body><h1><center>Process is now terminated</center></body></html>\r\n");
}
#endif

TEST_F(Tessalin, UnreadableDateIsIgnored) {
  WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=60000\r\n");
  auto out = Request({{"URL", "/cgi/hello.pl"}, {"PATH_TRANSLATED", Script("cgi/hello.pl")},
                      {"REQUEST_METHOD", "GET"}, {"HTTP_IF_MODIFIED_SINCE", "yesterday"}});
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.body, "hello");
}

TEST_F(Tessalin, WithoutServerProtocolTheBodyAlone) {
  WriteModules("[tessalin]\r\nPerlPath=" + perl + "\r\nTimeout=60000\r\n");
  // Calls Run directly rather than Request, so no SERVER_PROTOCOL is set. The whole output must
  // then be the script's body, with no status line or headers.
  proctest::Result r = proctest::Run(
      exe, {{"URL", "/cgi/hello.pl"}, {"PATH_TRANSLATED", Script("cgi/hello.pl")},
            {"REQUEST_METHOD", "GET"}});
  EXPECT_EQ(r.output, "hello");
}

}  // namespace
