#include "tessalin/common_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/standard_streams.h"
#include "platform/system.h"
#include "tests/support/scoped_env.h"
#include "tests/support/process_test.h"
#include "tests/support/time_out.h"

namespace {

using proctest::ScopedEnv;

const std::string kTimeOutMsg =
    "<html><body><h1><center>Process is now terminated</center></body></html>\r\n";

// ---- output to response -------------------------------------------------

struct SplitCase {
  const char* name;
  std::string output;
  std::string status;  // the code and its reason, as the status line says them
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content;
};

TEST(OutputToResponse, Cases) {
  const SplitCase cases[] = {
      // The child's status and content type are the answer's, each in one
      // line of its own: neither is repeated as a custom line.
      {"LF LF", "Content-type: text/html\n\nHello", "200 OK", "text/html", {}, "Hello"},
      {"CR LF", "Status: 404 Not Found\r\nContent-type: text/plain\r\n\r\nx", "404 Not Found",
       "text/plain", {}, "x"},
      {"status abc", "Status: abc\n\nb", "200 OK", "", {}, "b"},
      {"status outside the table", "Status: 299 Odd\n\n", "299 Success", "", {}, ""},
      {"no blank after the colon", "content-type:text/plain\n\nb", "200 OK", "text/plain", {},
       "b"},
      {"the first of two types", "Content-Type: a/b\nContent-Type: c/d\n\n", "200 OK", "a/b", {},
       ""},
      {"blanks after the colon", "X-A:   b c \n\n", "200 OK", "", {{"X-A", "b c "}}, ""},
      // The answer's length is its own, computed from the body it sends.
      {"the child's length", "Content-Length: 2\r\nX-A: 1\r\n\r\nhello world", "200 OK", "",
       {{"X-A", "1"}}, "hello world"},
      // The block ends at its first empty line, whatever the line ends.
      {"LF LF then CR LF CR LF", "X-A: 1\n\nbody line\r\nX-B: 2\r\n\r\nrest", "200 OK", "",
       {{"X-A", "1"}}, "body line\r\nX-B: 2\r\n\r\nrest"},
      {"LF CR LF", "X-A: 1\n\r\nbody\r\n\r\nmore", "200 OK", "", {{"X-A", "1"}},
       "body\r\n\r\nmore"},
      {"CR LF LF", "X-A: 1\r\n\nbody", "200 OK", "", {{"X-A", "1"}}, "body"},
      {"a download holding CR LF CR LF", "Content-Type: application/octet-stream\n\nab\r\n\r\ncd",
       "200 OK", "application/octet-stream", {}, "ab\r\n\r\ncd"},
      {"nameless line", ": v\nX-C: 3\n\n", "200 OK", "", {{"X-C", "3"}}, ""},
      {"separator first", "\r\n\r\nall", "200 OK", "", {}, "all"},
      {"zero bytes kept", std::string("A: 1\n\na\0b\0", 10), "200 OK", "", {{"A", "1"}},
       std::string("a\0b\0", 4)},
      // A client redirect: a Location with an absolute URL and no status.
      {"redirect", "Location: http://host/target\r\n\r\n", "302 Moved Temporarily", "",
       {{"Location", "http://host/target"}}, ""},
      {"redirect with its own status", "Status: 301 Moved\nLocation: https://x/\n\n",
       "301 Moved Permanently", "", {{"Location", "https://x/"}}, ""},
      {"local location", "Location: /local/path\n\n", "200 OK", "", {{"Location", "/local/path"}},
       ""},
  };
  for (const SplitCase& c : cases) {
    TWebResponse response;
    response.CustomHeaders().emplace_back("Old", "gone");
    OutputToResponse(proctest::Bytes(c.output), PerlAnswer, "error page", response);
    EXPECT_EQ(std::to_string(response.StatusCode()) + " " + response.ReasonString(), c.status)
        << c.name;
    EXPECT_EQ(response.ContentType(), c.contentType) << c.name;
    EXPECT_EQ(response.CustomHeaders(), c.headers) << c.name;
    EXPECT_EQ(response.Content(), c.content) << c.name;
    EXPECT_EQ(response.ContentLength(), static_cast<std::int64_t>(c.content.size())) << c.name;
  }
}

// A script that failed before it wrote its header (a syntax error, a die):
// no header block, no CGI answer.
TEST(OutputToResponse, NoSeparatorIsTheErrorPage) {
  for (const std::string& output : {std::string("Content-type: text/plain\nno empty line\r\n"),
                                   std::string("Died at x.pl line 1.\n"), std::string()}) {
    TWebResponse response;
    OutputToResponse(proctest::Bytes(output), PerlAnswer, "error page", response);
    EXPECT_EQ(response.StatusCode(), 500) << output;
    EXPECT_EQ(response.Content(), "error page");
    EXPECT_EQ(response.ContentType(), "text/html");
    EXPECT_TRUE(response.CustomHeaders().empty());
  }
}

// A code that no final answer has would leave the client waiting, or be
// cut to its first three digits: the answer is the error page.
TEST(OutputToResponse, StatusThatNoFinalAnswerHasIsTheErrorPage) {
  for (const std::string& output : {std::string("Status: 3021\r\n\r\n"),
                                   std::string("Status: 101 Switching\nX-A: 1\n\nbody"),
                                   std::string("Status: 600 x\n\n")}) {
    TWebResponse response;
    OutputToResponse(proctest::Bytes(output), PerlAnswer, "error page", response);
    EXPECT_EQ(response.StatusCode(), 500) << output;
    EXPECT_EQ(response.Content(), "error page") << output;
    EXPECT_TRUE(response.CustomHeaders().empty()) << output;
  }
}

TEST(CommandLine, QuotedOnlyWhereABlankIs) {
  TCGIRunner runner;
  EXPECT_EQ(runner.CommandLine("C:\\web\\a.pl"), "C:\\web\\a.pl");
  runner.InterpreterPath = "C:\\PERL\\BIN\\PERL.EXE";
  EXPECT_EQ(runner.CommandLine("C:\\my web\\a.pl"), "C:\\PERL\\BIN\\PERL.EXE \"C:\\my web\\a.pl\"");
  runner.InterpreterPath = "C:\\Program Files\\perl.exe";
  runner.IncludePath = "C:\\lib dir";
  EXPECT_EQ(runner.CommandLine("a.pl"), "\"C:\\Program Files\\perl.exe\" -I\"C:\\lib dir\" a.pl");
}

TEST(TCGIRunner, Defaults) {
  TCGIRunner runner;
  EXPECT_EQ(runner.TimeOut, 5000);
  EXPECT_EQ(runner.TimeOutMsg, kTimeOutMsg);
  EXPECT_EQ(runner.ErrorMsg,
            "<html><body><h1><center>Internal Server Error</center></body></html>\r\n");
  EXPECT_EQ(runner.ServerAdmin, "admin@localhost");
  EXPECT_TRUE(runner.PHPSupport);
  EXPECT_EQ(runner.PHPIniPath, "");
  EXPECT_EQ(runner.InterpreterPath, "");
  EXPECT_EQ(runner.IncludePath, "");
  EXPECT_FALSE(runner.BeforeExecute);
  EXPECT_FALSE(runner.AfterExecute);
}

// ---- running children ---------------------------------------------------

// Runs one request in-process: the environment of the request is set, the
// runner starts an interpreter on a script file written into a fixture.
class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the module does at start: a child that closes its input early
    // costs a failed write, not the process.
    platform::InitProcess();
    proctest::ClearRequestVariables(env);
    env.Set("URL", "/cgi-bin/test.pl");
    env.Set("REQUEST_METHOD", "GET");
  }

  struct Outcome {
    TWebResponse response;
    int before = 0;
    int after = 0;
    std::int64_t result = -2;
    std::int64_t elapsedMs = 0;
  };

  Outcome Run(const std::string& interpreter, const std::string& scriptPath,
              const std::string& body = "", int timeOut = 10000) {
    Outcome outcome;
    TWebRequest request{body};
    TCGIRunner runner;
    runner.InterpreterPath = interpreter;
    runner.TimeOut = timeOut;
    runner.BeforeExecute = [&](TCGIRunner& sender) {
      EXPECT_EQ(&sender, &runner);
      EXPECT_EQ(outcome.after, 0);
      ++outcome.before;
    };
    runner.AfterExecute = [&](TCGIRunner& sender) {
      EXPECT_EQ(&sender, &runner);
      ++outcome.after;
    };
    const proctest::TStopwatch stopwatch;
    outcome.result = runner.Execute(scriptPath, request, outcome.response);
    outcome.elapsedMs = stopwatch.ElapsedMs();
    return outcome;
  }

  // Runs cgi_child on a directive file.
  Outcome RunChild(const std::string& directives, const std::string& body = "",
                   int timeOut = 10000, const std::string& scriptName = "script.txt") {
    dir.WriteFile(scriptName, directives);
    return Run(proctest::ProgramPath("cgi_child"), dir.Path(scriptName), body, timeOut);
  }

  ScopedEnv env;
  proctest::Fixture dir;
};

TEST_F(Runner, HeadersAndBody) {
  Outcome o = RunChild(
      "write Status: 201 Made\\r\\nContent-Type: text/plain\\r\\nX-Extra:  yes\\r\\n\\r\\n\n"
      "write body\\0with zero\n");
  EXPECT_EQ(o.response.StatusCode(), 201);
  EXPECT_EQ(o.response.ContentType(), "text/plain");
  const std::vector<std::pair<std::string, std::string>> headers = {{"X-Extra", "yes"}};
  EXPECT_EQ(o.response.CustomHeaders(), headers);
  EXPECT_EQ(o.response.Content(), std::string("body\0with zero", 14));
  EXPECT_EQ(o.result, 14);
  EXPECT_EQ(o.before, 1);
  EXPECT_EQ(o.after, 1);
}

TEST_F(Runner, PostBodyOnStandardInput) {
  env.Set("REQUEST_METHOD", "post");
  env.Set("QUERY_STRING", "q=2");
  Outcome o = RunChild("write \\n\\n\nstdin\nwrite |\nenv\n", "a=1");
  EXPECT_EQ(o.response.StatusCode(), 200);
  const std::string content(o.response.Content());
  // The whole body, then the end of the input; no QUERY_STRING for a POST.
  EXPECT_EQ(content.substr(0, 4), "a=1|");
  EXPECT_EQ(content.find("QUERY_STRING="), std::string::npos);
}

TEST_F(Runner, GetQueryOnStandardInputAndInTheEnvironment) {
  env.Set("QUERY_STRING", "q=2");
  Outcome o = RunChild("write \\n\\n\nstdin\nwrite |\nenv\n");
  const std::string content(o.response.Content());
  EXPECT_EQ(content.substr(0, 4), "q=2|");
  EXPECT_NE(content.find("\nQUERY_STRING=q=2\n"), std::string::npos);
}

// Wine's loader adds its own variables to a child's environment and moves
// SystemRoot to the end; what the runner passed is compared without them.
std::string WithoutWineAdditions(const std::string& lines) {
#ifdef _WIN32
  std::string kept, systemRoot;
  for (std::size_t pos = 0; pos < lines.size();) {
    std::size_t end = lines.find('\n', pos);
    end = end == std::string::npos ? lines.size() : end + 1;
    const std::string line = lines.substr(pos, end - pos);
    pos = end;
    if (line.rfind("WINE", 0) == 0 || line.rfind("SystemDrive=", 0) == 0) continue;
    if (line.rfind("SystemRoot=", 0) == 0) {
      systemRoot = line;
      continue;
    }
    kept += line;
  }
  return systemRoot + kept;
#else
  return lines;
#endif
}

// The entries of the block of Runner's request, a GET of /cgi-bin/test.pl
// and nothing else, for the script `scriptPath`, in their order: the runner's
// own settings, and the variables of this process that every block passes on.
std::vector<std::string> RequestBlock(const std::string& scriptPath,
                                      const std::string& userAgent = "") {
  const std::string none = "29-Dec-1899 00:00:00";  // an absent date
  return {"SERVER_SOFTWARE=CorvennaServer/2.4.4 (Win32)",
          "HTTP_CONTENT_TYPE=",
          "CONTENT_TYPE=",
          "URL=/cgi-bin/test.pl",
          "PHPRC=",
          "REDIRECT_STATUS=200",
          "HTTP_REDIRECT_STATUS=200",
          "REDIRECT_URL=/cgi-bin/test.pl",
          "CONTENT_LENGTH=-1",
          "HTTP_CONTENT_LENGTH=-1",
          "SERVER_NAME=",
          "SERVER_PROTOCOL=",
          "SERVER_PORT=-1",
          "GATEWAY_INTERFACE=CGI/1.1",
          "REQUEST_METHOD=GET",
          "SCRIPT_NAME=/cgi-bin/test.pl",
          "QUERY_STRING=",
          "REMOTE_ADDR=",
          "REMOTE_HOST=",
          "SystemRoot=" + platform::GetEnvWhole("SystemRoot"),
          "COMSPEC=" + platform::GetEnvWhole("COMSPEC"),
          "WINDIR=" + platform::GetEnvWhole("WINDIR"),
          "PATH=" + platform::GetEnvWhole("PATH"),
          "PATH_INFO=/cgi-bin/test.pl",
          "REQUEST_URI=/cgi-bin/test.pl",
          "PATH_TRANSLATED=",
          "SCRIPT_FILENAME=" + scriptPath,
          "HTTP_DATE=" + none,
          "HTTP_CACHE_CONTROL=",
          "HTTP_ACCEPT=",
          "HTTP_FROM=",
          "HTTP_HOST=",
          "HTTP_IF_MODIFIED_SINCE=" + none,
          "HTTP_REFERER=",
          "HTTP_CONTENT_ENCODING=",
          "HTTP_CONTENT_VERSION=",
          "HTTP_DERIVED_FROM=",
          "HTTP_EXPIRES=" + none,
          "HTTP_TITLE=",
          "HTTP_CONNECTION=",
          "HTTP_AUTHORIZATION=",
          "HTTP_ACCEPT_LANGUAGE=",
          "HTTP_ACCEPT_ENCODING=",
          "HTTP_USER_AGENT=" + userAgent,
          "HTTP_COOKIE=",
          "SERVER_ADDR=",
          "SERVER_ADMIN=admin@localhost"};
}

TEST_F(Runner, ChildGetsExactlyTheBlockInItsCurrentFolder) {
  Outcome o = RunChild("write \\n\\n\nenv\nwrite --\\n\ncwd\n");
  std::string expected;
  for (const std::string& entry : RequestBlock(dir.Path("script.txt"))) expected += entry + "\n";
  const std::string content(o.response.Content());
  const std::size_t cut = content.find("--\n");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(WithoutWineAdditions(content.substr(0, cut)), WithoutWineAdditions(expected));
  EXPECT_EQ(content.substr(cut), "--\n" + platform::CurrentDirectory() + "\n");
}

TEST_F(Runner, BlanksInPathsAreQuotedOnTheCommandLineOnly) {
  dir.MakeDir("perl dir");
  const std::string interpreter = dir.CopyProgram("cgi_child", "perl dir/cgi child.exe");
  dir.WriteFile("my script.txt", "write \\n\\n\nargs\nenv\n");
  Outcome o = Run(interpreter, dir.Path("my script.txt"));
  const std::string content(o.response.Content());
  EXPECT_EQ(content.substr(0, content.find('\n') + 1), dir.Path("my script.txt") + "\n");
  EXPECT_NE(content.find("\nSCRIPT_FILENAME=" + dir.Path("my script.txt") + "\n"),
            std::string::npos);
}

TEST_F(Runner, LargeOutputWhileTheBodyIsWritten) {
  // More than any pipe holds in both directions: the child writes first and
  // reads after, so the reader must drain while the body goes in.
  env.Set("REQUEST_METHOD", "POST");
  const std::string body(1 << 20, 'b');
  Outcome o = RunChild("write X: 1\\n\\n\nrepeat 300000 0123456789\nstdin-count\n", body);
  ASSERT_EQ(o.response.StatusCode(), 200);
  const std::string content(o.response.Content());
  ASSERT_EQ(content.size(), 3000000u + 7);
  EXPECT_EQ(content.substr(2999990), "0123456789" + std::to_string(body.size()));
}

TEST_F(Runner, ChildThatNeverReadsABodyLargerThanThePipe) {
  env.Set("REQUEST_METHOD", "POST");
  Outcome o = RunChild("write Content-type: text/plain\\n\\nok\n", std::string(4 << 20, 'b'));
  EXPECT_EQ(o.response.StatusCode(), 200);
  EXPECT_EQ(o.response.Content(), "ok");
  EXPECT_EQ(o.after, 1);
}

TEST_F(Runner, TimeOutEndsTheChild) {
  // A child that neither reads its body nor ends: the write and the wait
  // together end at the time-out.
  env.Set("REQUEST_METHOD", "POST");
  const int timeOut = 4000;
  Outcome o =
      RunChild("write X: 1\\n\\npartial\nsleep 60000\n", std::string(4 << 20, 'b'), timeOut);
  EXPECT_EQ(o.response.StatusCode(), 500);
  EXPECT_EQ(o.response.Content(), kTimeOutMsg);
  EXPECT_EQ(o.response.ContentLength(), static_cast<std::int64_t>(kTimeOutMsg.size()));
  EXPECT_EQ(o.response.ContentType(), "text/html");
  EXPECT_TRUE(o.response.CustomHeaders().empty());
  EXPECT_EQ(o.before, 1);
  EXPECT_EQ(o.after, 1);
  EXPECT_TRUE(proctest::EndedByTimeOut(o.elapsedMs, timeOut));
}

TEST_F(Runner, GrandchildHoldingTheOutputIsEndedAfterTheGrace) {
  // The child ends at once; what it started keeps the output open for a
  // minute. At the time-out the runner ends it and answers with what the
  // child wrote.
  const int timeOut = 4000;
  Outcome o =
      RunChild("write Content-type: text/plain\\n\\ndone\nspawn-sleeper 60000\n", "", timeOut);
  EXPECT_EQ(o.response.StatusCode(), 200);
  EXPECT_EQ(o.response.Content(), "done");
  EXPECT_EQ(o.after, 1);
  EXPECT_TRUE(proctest::EndedByTimeOut(o.elapsedMs, timeOut));
}

TEST_F(Runner, ChildThatCannotStart) {
  Outcome o = Run(dir.Path("no-such-interpreter.exe"), dir.Path("script.txt"));
  EXPECT_EQ(o.response.StatusCode(), 500);
  EXPECT_EQ(o.response.Content(), kTimeOutMsg);
  EXPECT_EQ(o.before, 1);
  EXPECT_EQ(o.after, 1);
}

// A date that cannot be read is ignored, as HTTP tells a recipient: the
// child runs and sees the value of an absent date.
TEST_F(Runner, UnreadableDatesAreAbsentOnes) {
  env.Set("HTTP_IF_MODIFIED_SINCE", "yesterday");
  env.Set("HTTP_EXPIRES", "0");
  env.Set("HTTP_DATE", "Sun, 06 Nov 1994 08:49:37 GMT; length=123");
  Outcome o = RunChild("write X: 1\\n\\n\nenv\n");
  EXPECT_EQ(o.response.StatusCode(), 200);
  const std::string content(o.response.Content());
  for (const char* name : {"HTTP_IF_MODIFIED_SINCE", "HTTP_EXPIRES", "HTTP_DATE"})
    EXPECT_NE(content.find(std::string("\n") + name + "=29-Dec-1899 00:00:00\n"), std::string::npos)
        << name;
  EXPECT_EQ(o.after, 1);
}

// ---- Debian's perl on real scripts -------------------------------------

class PerlRunner : public Runner {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Debian's perl is a Linux program";
#else
    if (!platform::FileExists(kPerl)) GTEST_SKIP() << "no " << kPerl;
    Runner::SetUp();
#endif
  }
  Outcome RunPerl(const std::string& script, const std::string& body = "", int timeOut = 10000) {
    dir.WriteFile("test.pl", script);
    return Run(kPerl, dir.Path("test.pl"), body, timeOut);
  }
  static constexpr const char* kPerl = "/usr/bin/perl";
};

TEST_F(PerlRunner, HeadersAndBody) {
  Outcome o = RunPerl(
      "print \"Status: 404 Not Found\\r\\nContent-Type: text/plain\\r\\n\\r\\n\";\n"
      "print \"missing\\n\";\n");
  EXPECT_EQ(o.response.StatusCode(), 404);
  EXPECT_EQ(o.response.ContentType(), "text/plain");
  EXPECT_EQ(o.response.Content(), "missing\n");
}

TEST_F(PerlRunner, ReadsItsPostBody) {
  env.Set("REQUEST_METHOD", "POST");
  env.Set("CONTENT_LENGTH", "9");
  Outcome o = RunPerl(
      "read(STDIN, my $b, $ENV{CONTENT_LENGTH});\n"
      "my $rest = join '', <STDIN>;\n"
      "print \"Content-type: text/plain\\n\\n[$b][$rest]\";\n",
      "a=1&b=two");
  EXPECT_EQ(o.response.Content(), "[a=1&b=two][]");
}

TEST_F(PerlRunner, EnvironmentIsTheBlock) {
  env.Set("HTTP_USER_AGENT", "perl-test");
  Outcome o = RunPerl(
      "print \"Content-type: text/plain\\n\\n\";\n"
      "print \"$_=$ENV{$_}\\n\" for sort keys %ENV;\n");
  std::vector<std::string> expected = RequestBlock(dir.Path("test.pl"), "perl-test");
  std::sort(expected.begin(), expected.end());
  std::string joined;
  for (const std::string& e : expected) joined += e + "\n";
  EXPECT_EQ(expected.size(), 47u);
  EXPECT_EQ(o.response.Content(), joined);
}

TEST_F(PerlRunner, ScriptThatDiesBeforeItsHeaderIsAnError) {
  for (const char* script : {"die \"no database\\n\";\n", "use Missing::Module;\n", "print 'x' +;\n"}) {
    Outcome o = RunPerl(script);
    EXPECT_EQ(o.response.StatusCode(), 500) << script;
    EXPECT_EQ(o.response.Content(),
              "<html><body><h1><center>Internal Server Error</center></body></html>\r\n");
    EXPECT_EQ(o.after, 1);
  }
}

TEST_F(PerlRunner, SleepPastTheTimeOut) {
  const int timeOut = 4000;
  Outcome o = RunPerl("$| = 1; print \"Content-type: text/plain\\n\\n\"; sleep 60;\n", "", timeOut);
  EXPECT_EQ(o.response.StatusCode(), 500);
  EXPECT_EQ(o.response.Content(), kTimeOutMsg);
  EXPECT_EQ(o.after, 1);
  EXPECT_TRUE(proctest::EndedByTimeOut(o.elapsedMs, timeOut));
}

TEST_F(PerlRunner, LargeOutput) {
  Outcome o = RunPerl("print \"Content-type: text/plain\\n\\n\", 'x' x (8 << 20), 'end';\n");
  EXPECT_EQ(o.response.StatusCode(), 200);
  EXPECT_EQ(o.response.Content().size(), (8u << 20) + 3);
  EXPECT_EQ(o.response.Content().substr(8 << 20), "end");
}

}  // namespace
