// Whole-process tests of the handler module's roads: the administration
// address, the two 404 pages, and copies of the prototype as handler
// modules of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/golden_pages.h"
#include "tests/support/process_test.h"

namespace {

using proctest::Env;

// Builds the environment the server hands to brannock for a GET. PATH_TRANSLATED is the file the
// URL maps to, and callers may pass an empty one. The host value is set so that
// DocumentNotFoundHasNoHostLineAndEscapesRequestValues can check that it never reaches the 404
// page.
Env RequestEnv(const std::string& url, const std::string& pathTranslated) {
  return {{"URL", url},
          {"PATH_TRANSLATED", pathTranslated},
          {"REQUEST_METHOD", "GET"},
          {"SERVER_PROTOCOL", "HTTP/1.1"},
          {"HTTP_HOST", "www.example.test:8080"}};
}

// Expected page when the requested file exists but no usable handler is configured. The link goes
// to "/$" plus module, and the caller passes the name already percent-encoded, as in the test that
// passes address.substr(2).
std::string HandlerNotFoundPage(const std::string& module) {
  return golden::ErrorPageStart("Handler file not found", 404) +
         "<h3>Handler executable was not found.</h3>\r\n"
         "<p>Corvenna Webserver needs some additional information to process your request.\r\n"
         "Click <strong><a href=\"/$" + module +
         "\">here</a></strong> to modify handler variable\r\n"
         "</p>\r\n" +
         golden::PageEnd();
}

// Expected document-not-found page. The caller passes the URL and referer already HTML-escaped, so
// the test states the escaped form it demands.
std::string DocumentNotFoundPage(const std::string& shownUrl, const std::string& shownReferer) {
  std::string page = golden::ErrorPageStart("Document not found", 404) +
                     "<h3>The requested URL " + shownUrl +
                     " was not found on this server.</h3>\r\n";
  // An empty referer selects the manual-entry wording. A non-empty one is placed twice as a link.
  if (shownReferer.empty()) {
    page += "<p>If you entered the URL manually please check your spelling and try again</p>\r\n";
  } else {
    // The two spaces before "is probably" are part of the exact bytes compared.
    page += "<p>The link on the <a href=\"" + shownReferer +
            "\">referring page</a>  is probably wrong or outdated.\r\n"
            "Please inform the author of <a href=\"" + shownReferer +
            "\">that page</a> about the error.</p>\r\n";
  }
  return page + golden::PageEnd();
}

// A fixture with the prototype, the test child as handler and one file.
class HandlerRoads : public ::testing::Test {
 protected:
  // page.txt is both the requested document and the child's script. Its write line makes the child
  // print "X-Ran: yes" plus CR LF, which ExistingFileAndHandlerRunTheHandler expects as the whole
  // body.
  void SetUp() override {
    exe_ = fx_.CopyProgram("brannock");
    child_ = fx_.CopyProgram("cgi_child");
    fx_.WriteFile("page.txt", "write X-Ran: yes\\r\\n\n");
  }
  // Replaces modules.dat with exactly one section. A second call drops the section written by the
  // first.
  void WriteSection(const std::string& section, const std::string& entries) {
    fx_.WriteFile("modules.dat", "[" + section + "]\r\n" + entries);
  }
  // Uses EXPECT rather than ASSERT, so a failed start or timeout is reported and the parsed output
  // is still returned. Malformed output is printed raw with the failure.
  proctest::CgiOutput Run(const std::string& exe, const Env& env, const std::string& body = "") {
    const proctest::Result r = proctest::Run(exe, env, body);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    proctest::CgiOutput out = proctest::ParseCgi(r.output);
    EXPECT_TRUE(out.wellFormed) << r.output;
    return out;
  }

  proctest::Fixture fx_;
  // Paths of the copies made in SetUp. exe_ is the program under test, and child_ serves as the
  // handler executable.
  std::string exe_, child_;
};

TEST_F(HandlerRoads, MissingFileComesBeforeMissingOrPresentHandler) {
  // Three handler settings: empty, a bare name that does not exist, and the working child. Each is
  // tried with three paths: empty, a missing file, and the fixture folder itself. All nine give
  // document-not-found, so the file check runs before any handler lookup, and a folder does not
  // count as a file.
  for (const std::string& executable : {std::string(), std::string("nothing.exe"), child_}) {
    WriteSection("brannock", "Executable=" + executable + "\r\n");
    for (const std::string& path : {std::string(), fx_.Path("missing.txt"), fx_.Path()}) {
      const auto out = Run(exe_, RequestEnv("/missing.txt", path));
      EXPECT_EQ(out.status, "404 Not Found") << executable << " / " << path;
      // The page shows the request URL, not PATH_TRANSLATED. No referer is set, so the
      // manual-entry wording is expected.
      EXPECT_EQ(out.body, DocumentNotFoundPage("/missing.txt", ""));
    }
  }
}

TEST_F(HandlerRoads, DocumentNotFoundHasNoHostLineAndEscapesRequestValues) {
  WriteSection("brannock", "Executable=" + child_ + "\r\n");
  // The URL carries each of < > & and a double quote, so the expected page pins the escape of
  // every one.
  Env env = RequestEnv("/a<b>&\"c\".txt", fx_.Path("missing.txt"));
  env.emplace_back("HTTP_REFERER", "http://x.test/?q=\"><script>&");
  const auto out = Run(exe_, env);
  EXPECT_EQ(out.status, "404 Not Found");
  EXPECT_EQ(out.body, DocumentNotFoundPage("/a&lt;b&gt;&amp;&quot;c&quot;.txt",
                                           "http://x.test/?q=&quot;&gt;&lt;script&gt;&amp;"));
  // The host from RequestEnv must appear nowhere in the page, neither as a Host line nor as its
  // value.
  EXPECT_EQ(out.body.find("Host:"), std::string::npos);
  EXPECT_EQ(out.body.find("www.example.test"), std::string::npos);
  // Content-Length must count exactly the body bytes that were parsed.
  EXPECT_EQ(out.Header("Content-Length"), std::to_string(out.body.size()));
  EXPECT_EQ(out.Header("Content-Type"), "text/html");
}

TEST_F(HandlerRoads, OnlyWebReferrersBecomeLinks) {
  WriteSection("brannock", "Executable=" + child_ + "\r\n");
  // Script and data schemes, a mixed-case variant, a scheme-relative address, and a scheme that
  // only begins with "http". None of them may become an href.
  for (const char* referer : {"javascript:alert(document.cookie)", "JavaScript:x", "data:text/html,x",
                              "//evil.test/", "httpx://x"}) {
    Env env = RequestEnv("/missing.txt", fx_.Path("missing.txt"));
    env.emplace_back("HTTP_REFERER", referer);
    const auto out = Run(exe_, env);
    EXPECT_EQ(out.status, "404 Not Found");
    EXPECT_EQ(out.body.find("href=\"" + std::string(referer)), std::string::npos) << referer;
    // Without a link, the referer appears in parentheses and both anchors are gone. These referers
    // contain no characters that escaping changes, so the raw string is searched for.
    EXPECT_NE(out.body.find("<p>The link on the referring page (" + std::string(referer) +
                            ")  is probably wrong or outdated.\r\n"
                            "Please inform the author of that page about the error.</p>\r\n"),
              std::string::npos)
        << referer;
  }
  Env env = RequestEnv("/missing.txt", fx_.Path("missing.txt"));
  // An uppercase HTTPS scheme still becomes a link, so the scheme test ignores letter case.
  env.emplace_back("HTTP_REFERER", "HTTPS://x.test/a");
  EXPECT_EQ(Run(exe_, env).body, DocumentNotFoundPage("/missing.txt", "HTTPS://x.test/a"));
}

#ifndef _WIN32
// Off Windows, a backslash is an ordinary file name character. The path therefore names a file
// literally called "\..\page.txt" inside www, which does not exist, and it must not reach the real
// page.txt. A missing X-Ran shows that the child never ran.
TEST_F(HandlerRoads, BackslashesInThePathDoNotClimbOutOfTheSite) {
  WriteSection("brannock", "Executable=" + child_ + "\r\n");
  fx_.MakeDir("www");
  const auto out = Run(exe_, RequestEnv("/%5C..%5Cpage.txt", fx_.Path("www") + "/\\..\\page.txt"));
  EXPECT_EQ(out.status, "404 Not Found");
  EXPECT_EQ(out.body.find("X-Ran"), std::string::npos);
}

TEST_F(HandlerRoads, FileNameWithQuotesIsOneArgument) {
  WriteSection("brannock", "Executable=" + child_ + "\r\n");
  // A name with quotes and a space. If it were split like a command line, "--evil.txt" would
  // become a separate argument.
  const std::string name = "q\" \"--evil.txt";
  // The script writes one header and the blank separator, then its args command prints the
  // arguments the child received.
  fx_.WriteFile(name, "write X: 1\\r\\n\\r\\n\nargs\n");
  const auto out = Run(exe_, RequestEnv("/x.txt", fx_.Path(name)));
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.body, fx_.Path(name));  // the one argument; the content is trimmed
}
#endif

TEST_F(HandlerRoads, HandlerNotFoundForAbsentEmptyMissingOrFolderExecutable) {
  // Four settings: no Executable key, an empty value, a missing absolute path, and a folder.
  // page.txt exists, so each must give the handler-not-found page rather than document-not-found.
  for (const std::string& entries :
       {std::string(), std::string("Executable=\r\n"), "Executable=" + fx_.Path("none.exe") + "\r\n",
        "Executable=" + fx_.Path() + "\r\n"}) {
    // ModuleDescription keeps the section non-empty even when entries is the empty string.
    WriteSection("brannock", "ModuleDescription=d\r\n" + entries);
    const auto out = Run(exe_, RequestEnv("/page.txt", fx_.Path("page.txt")));
    EXPECT_EQ(out.status, "404 Not Found") << entries;
    EXPECT_EQ(out.body, HandlerNotFoundPage("brannock")) << entries;
  }
}

TEST_F(HandlerRoads, ExistingFileAndHandlerRunTheHandler) {
  WriteSection("brannock", "Executable=" + child_ + "\r\n");
  const auto out = Run(exe_, RequestEnv("/page.txt", fx_.Path("page.txt")));
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.body, "X-Ran: yes\r\n");
}

TEST_F(HandlerRoads, AdministrationAddressShowsAndStoresTheSection) {
  WriteSection("brannock", "Executable=" + child_ + "\r\n");
  // Without a body nothing is written.
  const std::string before = fx_.ReadFile("modules.dat");
  // The administration address "/$" plus the module name is answered with no file at all, so
  // PATH_TRANSLATED is empty.
  auto out = Run(exe_, RequestEnv("/$brannock", ""));
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(fx_.ReadFile("modules.dat"), before);
  // rfind with position 0 matches only at the start, so this checks that the page begins with the
  // doctype.
  EXPECT_EQ(out.body.rfind("<!DOCTYPE HTML PUBLIC\r\n", 0), 0u);
  EXPECT_NE(out.body.find("  <title>brannock</title>\r\n"), std::string::npos);
  // The bold line is "Module", the name, a space and the description. With no description set, the
  // line ends in that space.
  EXPECT_NE(out.body.find("\r\n<h2>Module brannock</h2>\r\n<hr>\r\n"
                          "<p class=\"bold\">Module brannock </p>\r\n"),
            std::string::npos)
      << out.body;

  // A post writes its fields, and the page already shows them.
  const std::string body = "ModuleDescription=Text+%26+more";
  Env env = RequestEnv("/$brannock", "");
  // Index 2 is REQUEST_METHOD, by the order in RequestEnv. Reordering that list would change the
  // wrong variable here.
  env[2].second = "POST";
  env.emplace_back("CONTENT_LENGTH", std::to_string(body.size()));
  out = Run(exe_, proctest::FromOwnPage(env), body);
  EXPECT_EQ(out.status, "200 OK");
  // The stored value is form-decoded, with + turned into a space and %26 into "&". The page then
  // shows the same value HTML-escaped in the same response.
  EXPECT_NE(fx_.ReadFile("modules.dat").find("ModuleDescription=Text & more"), std::string::npos);
  EXPECT_NE(out.body.find("<p class=\"bold\">Module brannock Text &amp; more</p>"), std::string::npos);
}

TEST_F(HandlerRoads, AdministrationAddressInOtherLetterCaseIsAFileRequest) {
  WriteSection("brannock", "Executable=" + child_ + "\r\n");
  // The address only matches in its exact letter case. "/$Brannock" is therefore treated as a
  // request for page.txt, and the child runs.
  const auto out = Run(exe_, RequestEnv("/$Brannock", fx_.Path("page.txt")));
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.body, "X-Ran: yes\r\n");
}

TEST_F(HandlerRoads, CopyIsAModuleOfItsOwn) {
  // The copy's section name is its file name without ".exe", here brannock_txt.
  const std::string copy = fx_.CopyProgram("brannock", "brannock_txt.exe");
  // The prototype's section names no handler; the copy's does.
  fx_.WriteFile("modules.dat", "[brannock]\r\nExecutable=\r\nModuleDescription=proto\r\n"
                               "[brannock_txt]\r\nExecutable=" + child_ +
                                   "\r\nModuleDescription=Text files\r\n");
  // The copy reads only its own section, so it runs the child even though the prototype's
  // Executable is empty.
  auto out = Run(copy, RequestEnv("/page.txt", fx_.Path("page.txt")));
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.body, "X-Ran: yes\r\n");

  out = Run(copy, RequestEnv("/$brannock_txt", ""));
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_NE(out.body.find("<p class=\"bold\">Module brannock_txt Text files</p>"),
            std::string::npos);
  // The prototype's description must not leak into the copy's page.
  EXPECT_EQ(out.body.find("proto"), std::string::npos);

  // The prototype's address is a file request for the copy.
  out = Run(copy, RequestEnv("/$brannock", ""));
  // For the copy, "/$brannock" is not its own address, so it becomes a file request.
  // PATH_TRANSLATED is empty, so the document is not found.
  EXPECT_EQ(out.status, "404 Not Found");
  EXPECT_EQ(out.body, DocumentNotFoundPage("/$brannock", ""));

  // And the prototype still has no handler.
  out = Run(exe_, RequestEnv("/page.txt", fx_.Path("page.txt")));
  EXPECT_EQ(out.body, HandlerNotFoundPage("brannock"));

  // Missing handler in the copy's section: the link leads to the copy's address.
  fx_.WriteFile("modules.dat", "[brannock_txt]\r\nExecutable=\r\n");
  out = Run(copy, RequestEnv("/page.txt", fx_.Path("page.txt")));
  EXPECT_EQ(out.body, HandlerNotFoundPage("brannock_txt"));
}

// A "?" or "#" in a module's name would end its address's path, and its
// form would post to another module ("/$brannock_a"). "?" is no file name
// character on Windows.
TEST_F(HandlerRoads, LinksAndFormsOfANameThatNeedsEncodingLeadToItsOwnAddress) {
  struct NameCase {
    std::string name, address;
  };
  // Each case pairs a name with its expected address, where "#" becomes %23, a space %20, "%" %25,
  // and "?" %3F.
  std::vector<NameCase> names = {{"brannock_a#x y%", "/$brannock_a%23x%20y%25"}};
  if (!proctest::kWindows) names.push_back({"brannock_a?x", "/$brannock_a%3Fx"});
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name);
    const std::string copy = fx_.CopyProgram("brannock", c.name + ".exe");
    // The section has no Executable key, so the later request for page.txt yields
    // handler-not-found with the encoded link.
    WriteSection(c.name, "ModuleDescription=d\r\n");
    auto out = Run(copy, RequestEnv("/$" + c.name, ""));
    EXPECT_EQ(out.status, "200 OK");
    EXPECT_NE(out.body.find("<form action=\"" + c.address + "\" method=\"post\">"),
              std::string::npos)
        << out.body;
    out = Run(copy, RequestEnv("/page.txt", fx_.Path("page.txt")));
    // substr(2) drops "/$", so the expected link is rebuilt from the same encoded name used in the
    // form action.
    EXPECT_EQ(out.body, HandlerNotFoundPage(c.address.substr(2)));
  }
}

}  // namespace
