/*
 * These tests cover BuildCGIEnvironment, which turns the process's request variables, the script
 * path and TEnvBlockOptions into a child's environment block. Each "name=value" entry ends with a
 * NUL, and one more NUL closes the block. The fixture puts a full request into the process
 * environment, and Expected lists the 47 entries it must give in their fixed order. Each test then
 * changes variables or options and edits that list by index. Entries splits a block back into its
 * strings.
 */
#include "childrun/env_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgi/web_request.h"
#include "tests/support/process_test.h"
#include "tests/support/scoped_env.h"

namespace {

using proctest::Block;
using proctest::ScopedEnv;

std::vector<std::string> Entries(const std::string& block) {
  std::vector<std::string> entries;
  std::size_t pos = 0;
  // The loop stops at the NUL that closes the block, so the terminator adds no entry.
  while (pos < block.size() && block[pos] != '\0') {
    std::size_t end = block.find('\0', pos);
    entries.push_back(block.substr(pos, end - pos));
    pos = end + 1;
  }
  return entries;
}

class EnvBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing first ensures no request variable already in the process leaks into the expected
    // block.
    proctest::ClearRequestVariables(env);
    // The path goes on past the program. URL and SCRIPT_NAME are cut after ".Exe", while
    // REDIRECT_URL, PATH_INFO and REQUEST_URI keep the whole path.
    env.Set("URL", "/bin/Tool.Exe/more/path");
    env.Set("HTTP_CONTENT_TYPE", "text/plain");
    env.Set("CONTENT_LENGTH", "12");
    env.Set("HTTP_HOST", "example.org:8080");
    env.Set("SERVER_PROTOCOL", "HTTP/1.1");
    env.Set("SERVER_PORT", "8080");
    // A method in mixed letter case is passed on as it was sent.
    env.Set("REQUEST_METHOD", "Get");
    env.Set("QUERY_STRING", "q=2&r=3");
    env.Set("REMOTE_ADDR", "10.0.0.7");
    env.Set("REMOTE_HOST", "client.example");
    env.Set("PATH_TRANSLATED", "C:\\web\\Tool.Exe");
    // Dates are parsed and rewritten as "DD-Mon-YYYY HH:MM:SS"; the two-digit 94 of HTTP_EXPIRES
    // comes back as 1994.
    env.Set("HTTP_DATE", "Sun, 06 Nov 1994 08:49:37 GMT");
    env.Set("HTTP_CACHE_CONTROL", "no-cache");
    env.Set("HTTP_ACCEPT", "*/*");
    env.Set("HTTP_FROM", "me@example.org");
    env.Set("HTTP_REFERER", "http://ref/a?b=1");
    env.Set("HTTP_CONTENT_ENCODING", "gzip");
    env.Set("HTTP_CONTENT_VERSION", "1.0");
    env.Set("HTTP_DERIVED_FROM", "old");
    env.Set("HTTP_EXPIRES", "Sunday, 06-Nov-94 08:49:37 GMT");
    env.Set("HTTP_TITLE", "T");
    env.Set("HTTP_CONNECTION", "close");
    env.Set("HTTP_AUTHORIZATION", "Basic abc");
    // The language is read from this dashed name and written as HTTP_ACCEPT_LANGUAGE.
    env.Set("ACCEPT-LANGUAGE", "de");
    env.Set("HTTP_ACCEPT_ENCODING", "br");  // not read: only ACCEPT-ENCODING is
    env.Set("HTTP_USER_AGENT", "UA/1");
    // The variables of the module's own that every block passes on.
    env.Set("SystemRoot", "C:\\WINDOWS");
    env.Set("COMSPEC", "C:\\WINDOWS\\system32\\cmd.exe");
    env.Set("WINDIR", "C:\\WINDOWS");
    env.Set("PATH", "C:\\Perl\\bin;C:\\WINDOWS\\system32");
    options.ServerAdmin = "root@example.org";
  }

  // The expected entries of the request of SetUp, as a GET.
  std::vector<std::string> Expected() const {
    // Names not set in SetUp still get entries. HTTP_IF_MODIFIED_SINCE holds the date of -1, and
    // HTTP_COOKIE and HTTP_ACCEPT_ENCODING are empty. SERVER_NAME repeats HTTP_HOST, SERVER_ADDR
    // has REMOTE_ADDR's value, and SCRIPT_FILENAME is the path Build passes. The tests edit the
    // list by index: 4 to 7 are the PHP entries, 14 the method, 16 QUERY_STRING, and 41 and 42 the
    // accept entries.
    return {"SERVER_SOFTWARE=CorvennaServer/2.4.4 (Win32)",
            "HTTP_CONTENT_TYPE=text/plain",
            "CONTENT_TYPE=text/plain",
            "URL=/bin/Tool.Exe",
            "PHPRC=",
            "REDIRECT_STATUS=200",
            "HTTP_REDIRECT_STATUS=200",
            "REDIRECT_URL=/bin/Tool.Exe/more/path",
            "CONTENT_LENGTH=12",
            "HTTP_CONTENT_LENGTH=12",
            "SERVER_NAME=example.org:8080",
            "SERVER_PROTOCOL=HTTP/1.1",
            "SERVER_PORT=8080",
            "GATEWAY_INTERFACE=CGI/1.1",
            "REQUEST_METHOD=Get",
            "SCRIPT_NAME=/bin/Tool.Exe",
            "QUERY_STRING=q=2&r=3",
            "REMOTE_ADDR=10.0.0.7",
            "REMOTE_HOST=client.example",
            "SystemRoot=C:\\WINDOWS",
            "COMSPEC=C:\\WINDOWS\\system32\\cmd.exe",
            "WINDIR=C:\\WINDOWS",
            "PATH=C:\\Perl\\bin;C:\\WINDOWS\\system32",
            "PATH_INFO=/bin/Tool.Exe/more/path",
            "REQUEST_URI=/bin/Tool.Exe/more/path",
            "PATH_TRANSLATED=C:\\web\\Tool.Exe",
            "SCRIPT_FILENAME=C:\\web\\my script.pl",
            "HTTP_DATE=06-Nov-1994 08:49:37",
            "HTTP_CACHE_CONTROL=no-cache",
            "HTTP_ACCEPT=*/*",
            "HTTP_FROM=me@example.org",
            "HTTP_HOST=example.org:8080",
            "HTTP_IF_MODIFIED_SINCE=29-Dec-1899 00:00:00",
            "HTTP_REFERER=http://ref/a?b=1",
            "HTTP_CONTENT_ENCODING=gzip",
            "HTTP_CONTENT_VERSION=1.0",
            "HTTP_DERIVED_FROM=old",
            "HTTP_EXPIRES=06-Nov-1994 08:49:37",
            "HTTP_TITLE=T",
            "HTTP_CONNECTION=close",
            "HTTP_AUTHORIZATION=Basic abc",
            "HTTP_ACCEPT_LANGUAGE=de",
            "HTTP_ACCEPT_ENCODING=",
            "HTTP_USER_AGENT=UA/1",
            "HTTP_COOKIE=",
            "SERVER_ADDR=10.0.0.7",
            "SERVER_ADMIN=root@example.org"};
  }

  std::string Build() const {
    // The request's body is empty; every other value comes from the process environment as it
    // stands at the call.
    TWebRequest request{std::string()};
    return BuildCGIEnvironment(request, "C:\\web\\my script.pl", options);
  }

  ScopedEnv env;
  TEnvBlockOptions options;
};

TEST_F(EnvBlock, GetGivesAll47EntriesByteForByte) {
  const std::string block = Build();
  ASSERT_EQ(Expected().size(), 47u);
  EXPECT_EQ(Entries(block), Expected());
  // Block builds the expected bytes from the list, so this also checks the separators.
  EXPECT_EQ(block, Block(Expected()));
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block.substr(block.size() - 2), std::string(2, '\0'));
}

TEST_F(EnvBlock, PostInAnyLetterCaseLeavesOutQueryString) {
  for (const char* method : {"POST", "post", "Post"}) {
    env.Set("REQUEST_METHOD", method);
    std::vector<std::string> expected = Expected();
    // 16 lies after 14, so erasing it first leaves the method's index unchanged.
    expected.erase(expected.begin() + 16);  // QUERY_STRING, after SCRIPT_NAME
    expected[14] = std::string("REQUEST_METHOD=") + method;
    EXPECT_EQ(Build(), Block(expected)) << method;
    EXPECT_EQ(expected.size(), 46u);
  }
}

TEST_F(EnvBlock, WithoutPHPSupportContentLengthFollowsURL) {
  options.PHPSupport = false;
  options.PHPIniPath = "c:\\php";
  std::vector<std::string> expected = Expected();
  // Without PHP support the four entries from PHPRC to REDIRECT_URL are left out, even with an ini
  // path set.
  expected.erase(expected.begin() + 4, expected.begin() + 8);
  EXPECT_EQ(Build(), Block(expected));
  EXPECT_EQ(expected.size(), 43u);
}

TEST_F(EnvBlock, HandlerModuleOptions) {
  // The ini path fills PHPRC. Turning AcceptHeaders off drops the language and encoding entries,
  // and an empty admin still writes SERVER_ADMIN with no value.
  options.PHPIniPath = "e:\\phpapp\\bin_gtk";
  options.AcceptHeaders = false;
  options.ServerAdmin = "";
  std::vector<std::string> expected = Expected();
  expected[4] = "PHPRC=e:\\phpapp\\bin_gtk";
  expected.erase(expected.begin() + 41, expected.begin() + 43);
  expected.back() = "SERVER_ADMIN=";
  EXPECT_EQ(Build(), Block(expected));
  EXPECT_EQ(expected.size(), 45u);
}

TEST_F(EnvBlock, AbsentVariables) {
  ScopedEnv local;
  // The fixture's variables are cleared again, so each entry must fall back. Missing numbers
  // become -1, dates become the -1 date, and text becomes empty. Absent is not POST, so all 47
  // entries stay.
  proctest::ClearRequestVariables(local);
  local.Set("CONTENT_TYPE", "application/x-www-form-urlencoded");  // only the short name
  local.Set("HTTP_ACCEPT_LANGUAGE", "fr");  // not "ACCEPT-LANGUAGE"
  const std::vector<std::string> entries = Entries(Build());
  ASSERT_EQ(entries.size(), 47u);
  auto value = [&](const std::string& name) {
    for (const std::string& e : entries)
      if (e.compare(0, name.size() + 1, name + "=") == 0) return e.substr(name.size() + 1);
    return std::string("<missing>");
  };
  EXPECT_EQ(value("HTTP_CONTENT_TYPE"), "application/x-www-form-urlencoded");
  EXPECT_EQ(value("CONTENT_TYPE"), "application/x-www-form-urlencoded");
  EXPECT_EQ(value("CONTENT_LENGTH"), "-1");
  EXPECT_EQ(value("HTTP_CONTENT_LENGTH"), "-1");
  EXPECT_EQ(value("SERVER_PORT"), "-1");
  EXPECT_EQ(value("HTTP_DATE"), "29-Dec-1899 00:00:00");
  EXPECT_EQ(value("HTTP_IF_MODIFIED_SINCE"), "29-Dec-1899 00:00:00");
  EXPECT_EQ(value("HTTP_EXPIRES"), "29-Dec-1899 00:00:00");
  EXPECT_EQ(value("HTTP_ACCEPT_LANGUAGE"), "");
  EXPECT_EQ(value("URL"), "");
  EXPECT_EQ(value("QUERY_STRING"), "");  // no method: not POST
  EXPECT_EQ(value("SERVER_ADDR"), "");
}

TEST_F(EnvBlock, UnreadableDateIsAnAbsentOne) {
  for (const char* name : {"HTTP_DATE", "HTTP_IF_MODIFIED_SINCE", "HTTP_EXPIRES"}) {
    ScopedEnv local;
    local.Set(name, "yesterday");
    // A date that fails to parse gives the value of a missing one instead of raising.
    EXPECT_NE(Build().find(std::string(name) + "=29-Dec-1899 00:00:00"), std::string::npos) << name;
  }
}

// The URL is cut right after its first ".exe" in any letter case, even when letters follow, as in
// "/x.exefile/y". Without one, it stays whole.
TEST(ScriptURL, CutAfterTheFirstExe) {
  const std::pair<const char*, const char*> cases[] = {
      {"/cgi-bin/test.pl", "/cgi-bin/test.pl"},
      {"/bin/Tool.Exe/more/path", "/bin/Tool.Exe"},
      {"/a.exe/b.exe", "/a.exe"},
      {"/x.EXE", "/x.EXE"},
      {"/x.ex", "/x.ex"},
      {"/x.exefile/y", "/x.exe"},
      {"", ""},
  };
  for (const auto& [url, cut] : cases) EXPECT_EQ(ScriptURL(url), cut) << url;
}

}  // namespace
