// The executor through whole processes: brannock.exe runs the test child
// (or, on Linux, real programs) as its handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process_test.h"
#include "tests/support/time_out.h"

namespace {

using proctest::Env;

// Splits at '\n' without a trailing empty line: "a\nb\n" gives {"a","b"}, "a\n\nb" gives
// {"a","","b"}, and "" gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// An entry without '=' is all name, since find returns npos and substr then takes the whole
// string.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The names of the child's environment in order. Wine's loader appends
// variables of its own to a child's environment and moves SystemRoot among
// them, so on Windows those are left out of the comparison.
std::vector<std::string> NamesOf(const std::vector<std::string>& entries) {
  std::vector<std::string> names;
  for (const std::string& e : entries) {
    names.push_back(NameOf(e));
#ifdef _WIN32
    // Stops after SERVER_ADMIN, the last of GetNames, so anything listed after it is ignored.
    if (names.back() == "SERVER_ADMIN") break;
#endif
  }
#ifdef _WIN32
  std::erase(names, "SystemRoot");
#endif
  return names;
}

// Takes the names by value, so calls can be chained on the shared list without changing it.
std::vector<std::string> Without(std::vector<std::string> names, const std::string& name) {
  std::erase(names, name);
  return names;
}

// Gives the text after the first '=' of the first entry with that name; "<absent>" keeps a missing
// entry apart from an empty value.
std::string ValueOf(const std::vector<std::string>& entries, const std::string& name) {
  for (const std::string& e : entries)
    if (NameOf(e) == name) return e.substr(name.size() + 1);
  return "<absent>";
}

// The names the child is expected to list for a GET, in order; the tests check that there are 45.
const std::vector<std::string> GetNames = {
    "SERVER_SOFTWARE",   "HTTP_CONTENT_TYPE",     "CONTENT_TYPE",
    "URL",               "PHPRC",                 "REDIRECT_STATUS",
    "HTTP_REDIRECT_STATUS", "REDIRECT_URL",       "CONTENT_LENGTH",
    "HTTP_CONTENT_LENGTH", "SERVER_NAME",         "SERVER_PROTOCOL",
    "SERVER_PORT",       "GATEWAY_INTERFACE",     "REQUEST_METHOD",
    "SCRIPT_NAME",       "QUERY_STRING",          "REMOTE_ADDR",
    "REMOTE_HOST",       "SystemRoot",            "COMSPEC",
    "WINDIR",            "PATH",                  "PATH_INFO",
    "REQUEST_URI",       "PATH_TRANSLATED",       "SCRIPT_FILENAME",
    "HTTP_DATE",         "HTTP_CACHE_CONTROL",    "HTTP_ACCEPT",
    "HTTP_FROM",         "HTTP_HOST",             "HTTP_IF_MODIFIED_SINCE",
    "HTTP_REFERER",      "HTTP_CONTENT_ENCODING", "HTTP_CONTENT_VERSION",
    "HTTP_DERIVED_FROM", "HTTP_EXPIRES",          "HTTP_TITLE",
    "HTTP_CONNECTION",   "HTTP_AUTHORIZATION",    "HTTP_USER_AGENT",
    "HTTP_COOKIE",       "SERVER_ADDR",           "SERVER_ADMIN"};

#ifdef _WIN32
const std::string SkippedName = "SystemRoot";
#else
const std::string SkippedName;
#endif

class Executor : public ::testing::Test {
 protected:
  // Each test gets a fresh fixture holding its own copy of brannock and of the test child, which
  // serves as the handler.
  void SetUp() override {
    exe_ = fx_.CopyProgram("brannock");
    UseHandler(fx_.CopyProgram("cgi_child"));
  }
  void UseHandler(const std::string& path) {
    // Rewrites modules.dat as a whole, so a later call replaces the handler and drops any Timeout
    // line.
    fx_.WriteFile("modules.dat", "[brannock]\r\nExecutable=" + path + "\r\n");
  }
  // A file request for `rel` in the fixture.
  Env FileRequest(const std::string& rel, const std::string& method = "GET") {
    // Only the CGI variables a file request needs; the tests add the rest.
    return {{"URL", "/" + rel},
            {"PATH_TRANSLATED", fx_.Path(rel)},
            {"REQUEST_METHOD", method},
            {"SERVER_PROTOCOL", "HTTP/1.1"},
            {"HTTP_HOST", "www.example.test"}};
  }
  // Every run must start, end in time and give a well-formed CGI answer; the first 2000 bytes of a
  // bad answer are shown.
  proctest::CgiOutput Run(const Env& env, const std::string& body = "") {
    const proctest::Result r = proctest::Run(exe_, env, body);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    proctest::CgiOutput out = proctest::ParseCgi(r.output);
    EXPECT_TRUE(out.wellFormed) << r.output.substr(0, 2000);
    return out;
  }

  proctest::Fixture fx_;
  std::string exe_;
};

TEST_F(Executor, GetBlockHas45EntriesAndTheQueryOnInput) {
  // The child writes its input between angle brackets, then its environment one entry per line.
  fx_.WriteFile("page.txt", "write <\nstdin\nwrite >\\n\nenv\n");
  Env env = FileRequest("page.txt");
  env.emplace_back("QUERY_STRING", "a=1&b=2");
  env.emplace_back("HTTP_ACCEPT_LANGUAGE", "de");
  env.emplace_back("HTTP_ACCEPT_ENCODING", "gzip");
  env.emplace_back("SERVER_ADMIN", "root@example.test");
  const auto out = Run(env);
  EXPECT_EQ(out.status, "200 OK");

  std::vector<std::string> lines = Lines(out.body);
  ASSERT_FALSE(lines.empty());
  // For a GET, the query string is what the child reads on its input.
  EXPECT_EQ(lines[0], "<a=1&b=2>");
  const std::vector<std::string> entries(lines.begin() + 1, lines.end());
  ASSERT_EQ(GetNames.size(), 45u);
  EXPECT_EQ(NamesOf(entries), Without(GetNames, SkippedName));
  // Both values are set by brannock itself: the request's SERVER_ADMIN does not pass through. The
  // two HTTP_ACCEPT_ variables the request carried appear nowhere in the names.
  EXPECT_EQ(ValueOf(entries, "PHPRC"), "e:\\phpapp\\bin_gtk");
  EXPECT_EQ(ValueOf(entries, "SERVER_ADMIN"), "");
  EXPECT_EQ(ValueOf(entries, "QUERY_STRING"), "a=1&b=2");
  EXPECT_EQ(ValueOf(entries, "SCRIPT_FILENAME"), fx_.Path("page.txt"));
  EXPECT_EQ(ValueOf(entries, "REDIRECT_URL"), "/page.txt");
}

TEST_F(Executor, PostInAnyLetterCaseHas44EntriesAndTheBodyOnInput) {
  fx_.WriteFile("form.txt", "write <\nstdin\nwrite >\\n\nenv\n");
  for (const char* method : {"POST", "post", "Post"}) {
    // As it came: no decoding of "%41", "+" or "&&", a zero byte kept.
    const std::string body = std::string("name=value&&x=%41+\0&", 20) + method;
    Env env = FileRequest("form.txt", method);
    env.emplace_back("QUERY_STRING", "q=not-sent");
    env.emplace_back("CONTENT_LENGTH", std::to_string(body.size()));
    const auto out = Run(env, body);
    std::vector<std::string> lines = Lines(out.body);
    ASSERT_FALSE(lines.empty()) << method;
    EXPECT_EQ(lines[0], "<" + body + ">");
    const std::vector<std::string> entries(lines.begin() + 1, lines.end());
    // A POST lists no QUERY_STRING, even though the request carried one.
    EXPECT_EQ(NamesOf(entries), Without(Without(GetNames, "QUERY_STRING"), SkippedName))
        << method;
    // The method reaches the child in the letter case it came in.
    EXPECT_EQ(ValueOf(entries, "REQUEST_METHOD"), method);
    EXPECT_EQ(ValueOf(entries, "CONTENT_LENGTH"), std::to_string(body.size()));
  }
}

TEST_F(Executor, LargeBodyToAChildThatWritesFirstOrNeverReads) {
  // Both well beyond a pipe's buffer.
  const std::string body(1 << 20, 'b');
  const std::string chunk = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\\n";
  // The child writes its header and all of its output before it reads anything, then writes how
  // many input bytes it got. The runner must drain output while it feeds input, or both sides
  // block on full pipes.
  fx_.WriteFile("first.txt", "write Pre: 1\\r\\n\\r\\n\nrepeat 16384 " + chunk +
                                 "\nstdin-count\n");
  fx_.WriteFile("never.txt", "repeat 16384 " + chunk + "\nexit 0\n");
  // 16384 chunks of 64 bytes each, the 63 characters plus the newline the escape stands for: 1
  // MiB.
  const std::size_t written = 16384u * 64u;

  Env env = FileRequest("first.txt", "POST");
  env.emplace_back("CONTENT_LENGTH", std::to_string(body.size()));
  auto out = Run(env, body);
  EXPECT_EQ(out.status, "200 OK");
  // The body is the 1 MiB of output followed by the input's byte count, "1048576".
  ASSERT_EQ(out.body.size(), written + std::to_string(body.size()).size());
  EXPECT_EQ(out.body.substr(written), std::to_string(body.size()));

  env = FileRequest("never.txt", "POST");
  env.emplace_back("CONTENT_LENGTH", std::to_string(body.size()));
  out = Run(env, body);
  EXPECT_EQ(out.status, "200 OK");
  // A child that never reads its input still has its whole output kept.
  EXPECT_EQ(out.body.size(), written);
}

TEST_F(Executor, HandlerThatCannotBeStartedGivesAnEmptyPage) {
  // A text file named .exe cannot be started. The answer is then an empty 200 page of type
  // text/html, not an error page.
  fx_.WriteFile("notaprogram.exe", "just some text\r\n");
  UseHandler(fx_.Path("notaprogram.exe"));
  fx_.WriteFile("page.txt", "write never\n");
  const auto out = Run(FileRequest("page.txt"));
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.body, "");
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "text/html"}};
  EXPECT_EQ(out.headers, headers);
}

TEST_F(Executor, PathsWithBlanksAreOneArgumentAndTheFileFolderIsCurrent) {
  fx_.MakeDir("my tools");
  fx_.MakeDir("my docs");
  UseHandler(fx_.CopyProgram("cgi_child", "my tools/cgi_child.exe"));
  fx_.WriteFile("my docs/a file.txt", "args\ncwd\n");
  const auto out = Run(FileRequest("my docs/a file.txt"));
  EXPECT_EQ(out.status, "200 OK");
  const std::vector<std::string> lines = Lines(out.body);
  ASSERT_EQ(lines.size(), 2u) << out.body;
  EXPECT_EQ(lines[0], fx_.Path("my docs/a file.txt"));
  EXPECT_EQ(std::filesystem::path(lines[1]), std::filesystem::path(fx_.Path("my docs")));
}

// The child's status and type are the answer's, each in one line; its
// other header lines pass on.
TEST_F(Executor, ChildStatusAndContentTypeAreTheAnswers) {
  // The child claims Content-Length 3, but the length is recomputed from the body as 17. The line
  // with no colon is dropped.
  fx_.WriteFile("page.txt",
                "write Status: 500 Oops\\r\\nContent-Type: image/png\\r\\nX-Mixed:   a: b\\r\\n"
                "Content-Length: 3\\r\\nno colon here\\r\\n\\r\\n \\t body\\0 text \\r\\n\\0\n");
  const auto out = Run(FileRequest("page.txt"));
  // Only the code of the child's Status line is kept; the reason text is the standard one.
  EXPECT_EQ(out.status, "500 Internal Server Error");
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"X-Mixed", "a: b"}, {"Content-Type", "image/png"}, {"Content-Length", "17"}};
  EXPECT_EQ(out.headers, headers);
  // An image is sent as the handler wrote it.
  EXPECT_EQ(out.body, std::string(" \t body\0 text \r\n\0", 17));

  // A client redirect; and a child that sends none of them: 200, "text/html".
  fx_.WriteFile("page.txt", "write Location: http://host/target\\n\\n\n");
  auto redirect = Run(FileRequest("page.txt"));
  // A Location alone gives 302 with text/html added, and no Content-Length for the empty body.
  EXPECT_EQ(redirect.status, "302 Moved Temporarily");
  EXPECT_EQ(redirect.headers, (std::vector<std::pair<std::string, std::string>>{
                                  {"Location", "http://host/target"}, {"Content-Type", "text/html"}}));
  fx_.WriteFile("page.txt", "write X-A: 1\\n\\nplain\n");
  const auto plain = Run(FileRequest("page.txt"));
  EXPECT_EQ(plain.status, "200 OK");
  EXPECT_EQ(plain.headers, (std::vector<std::pair<std::string, std::string>>{
                               {"X-A", "1"}, {"Content-Type", "text/html"}, {"Content-Length", "5"}}));

  // A status that no final answer has: the module's error page.
  fx_.WriteFile("page.txt", "write Status: 1234\\nX-A: 1\\n\\nbody\n");
  const auto bad = Run(FileRequest("page.txt"));
  EXPECT_EQ(bad.status, "500 Internal Server Error");
  // The child's body is replaced by the internal error page.
  EXPECT_EQ(bad.body, "<html><body><h1><center>Internal Server Error</center></body></html>\r\n");
}

TEST_F(Executor, UnreadableDateIsAnAbsentOne) {
  fx_.WriteFile("page.txt", "write X: 1\\n\\n\nenv\n");
  Env env = FileRequest("page.txt");
  env.emplace_back("HTTP_IF_MODIFIED_SINCE", "not a date");
  const auto out = Run(env);
  EXPECT_EQ(out.status, "200 OK");
  // An unreadable If-Modified-Since reaches the child as the date an absent one gets, 29-Dec-1899
  // 00:00:00.
  EXPECT_NE(out.body.find("HTTP_IF_MODIFIED_SINCE=29-Dec-1899 00:00:00"), std::string::npos);
}

// The Timeout of the section bounds the handler and its output; a missing
// or 0 value waits for the handler's end.
TEST_F(Executor, TimeoutOfTheSection) {
  const std::string child = fx_.CopyProgram("cgi_child", "slow_handler.exe");
  auto useTimeout = [&](int timeOut) {
    fx_.WriteFile("modules.dat", "[brannock]\r\nExecutable=" + child + "\r\nTimeout=" +
                                     std::to_string(timeOut) + "\r\n");
  };
  const int timeOut = 4000;
  useTimeout(timeOut);
  // The child writes part of an answer and then sleeps far past the bound.
  fx_.WriteFile("page.txt", "write X: 1\\n\\npartial\nsleep 60000\n");
  const proctest::TStopwatch stopwatch;
  const auto out = Run(FileRequest("page.txt"));
  // The run must end close to the 4000 ms bound, with status 500 and the termination page; the
  // partial output is dropped.
  EXPECT_TRUE(proctest::EndedByTimeOut(stopwatch.ElapsedMs(), timeOut));
  EXPECT_EQ(out.status, "500 Internal Server Error");
  EXPECT_EQ(out.body, "<html><body><h1><center>Process is now terminated</center></body></html>\r\n");

  // A handler whose output something it started keeps open: the same bound.
  // The handler must end by itself within it, also where a process takes
  // long to start (Wine).
  const int heldTimeOut = proctest::UnderWine() ? 6000 : 4000;
  useTimeout(heldTimeOut);
  // The child writes its answer and starts a sleeper that keeps its output open, so the wait for
  // the end of output is what the bound cuts short.
  fx_.WriteFile("page.txt", "write X: 1\\n\\ndone\nspawn-sleeper 60000\n");
  const proctest::TStopwatch again;
  const auto held = Run(FileRequest("page.txt"));
  EXPECT_TRUE(proctest::EndedByTimeOut(again.ElapsedMs(), heldTimeOut));
  EXPECT_EQ(held.status, "200 OK");  // the handler itself had ended: its output stands
  EXPECT_EQ(held.body, "done");

  // 0, a missing value and one that is not a number all mean no limit, so output written after 1.5
  // s still arrives.
  for (const char* timeout : {"Timeout=0\r\n", "", "Timeout=x\r\n"}) {
    fx_.WriteFile("modules.dat", "[brannock]\r\nExecutable=" + child + "\r\n" + timeout);
    fx_.WriteFile("page.txt", "write X: 1\\n\\n\nsleep 1500\nwrite late\n");
    EXPECT_EQ(Run(FileRequest("page.txt")).body, "late") << timeout;
  }
}

TEST_F(Executor, OutputEndsOnlyWhenEveryWriteEndIsClosed) {
  // The sleeper keeps the output open for 700 ms. The answer is read until its last holder closes
  // it, and both pieces arrive.
  fx_.WriteFile("page.txt", "write a\nspawn-sleeper 700\nwrite b\n");
  const auto out = Run(FileRequest("page.txt"));
  EXPECT_EQ(out.body, "ab");
}

#ifndef _WIN32
TEST_F(Executor, RealHandlerPrograms) {
  // /bin/cat as the handler: the file itself is the output.
  UseHandler("/bin/cat");
  // cat prints the file, so its header lines and body are the CGI output. For this text answer,
  // the blanks around the body and its line end are dropped: "  Hello\r\n" gives "Hello".
  fx_.WriteFile("page.txt", "Content-Language: en\r\n\r\n  Hello\r\n");
  auto out = Run(FileRequest("page.txt"));
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.body, "Hello");
  ASSERT_FALSE(out.headers.empty());
  EXPECT_EQ(out.headers[0], std::make_pair(std::string("Content-Language"), std::string("en")));

  // A perl script as the handler, started directly: argument, working
  // folder, environment and input.
  if (!std::filesystem::exists("/usr/bin/perl")) GTEST_SKIP() << "no /usr/bin/perl";
  fx_.WriteFile("handler.pl",
                "#!/usr/bin/perl\n"
                "use Cwd;\n"
                "local $/; my $in = <STDIN>;\n"
                "print \"X-Arg: $ARGV[0]\\r\\nX-Cwd: \", getcwd(), \"\\r\\n\";\n"
                "print \"X-Method: $ENV{REQUEST_METHOD}\\r\\n\\r\\n[$in]\\n\";\n");
  // The script is started directly, so it must be executable; its #! line chooses perl.
  std::filesystem::permissions(fx_.Path("handler.pl"), std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  UseHandler(fx_.Path("handler.pl"));
  Env env = FileRequest("page.txt", "POST");
  env.emplace_back("CONTENT_LENGTH", "3");
  out = Run(env, "a=b");
  // "[a=b]" shows the 3-byte POST body on input. X-Arg and X-Cwd show that the file path is the
  // only argument and the fixture folder is the working folder.
  EXPECT_EQ(out.body, "[a=b]");
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"X-Arg", fx_.Path("page.txt")},
      {"X-Cwd", fx_.Path()},
      {"X-Method", "POST"},
      {"Content-Type", "text/html"},
      {"Content-Length", "5"}};
  EXPECT_EQ(out.headers, headers);
}
#else
TEST_F(Executor, RealHandlerPrograms) { GTEST_SKIP() << "Linux programs only"; }
#endif

}  // namespace
