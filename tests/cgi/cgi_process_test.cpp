// The framework end to end: cgi_echo run as the server runs a module, with
// the whole output compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_test.h"

namespace {

const std::string kCrLf = "\r\n";

// Builds expected CGI output: the given status lines, a Content-Length computed from the body, a
// "Content:" line, the blank line, and the body. For example, the body "URL=/u" plus CR LF gives a
// length of 8.
std::string Headers(const std::string& statusAndHeaders, const std::string& body) {
  return statusAndHeaders + "Content-Length: " + std::to_string(body.size()) +
         "\r\nContent:\r\n\r\n" + body;
}

// Expected 500 page around a message the caller has already HTML-escaped. For the action error,
// its full length is the 164 written out in ErrorInTheActionExactBytes.
std::string ErrorPage(const std::string& escapedMessage) {
  return "<html><head><title>Internal Server Error</title></head><body><h1>Internal Server "
         "Error</h1><p>" +
         escapedMessage + "</p></body></html>\r\n";
}

// Full expected output of a failure. Whatever status, type and headers the module had set are
// absent.
std::string ErrorOutput(const std::string& escapedMessage) {
  return Headers("Status: 500 Internal Server Error\r\nContent-Type: text/html\r\n",
                 ErrorPage(escapedMessage));
}

class CgiEcho : public ::testing::Test {
 protected:
  // Each test runs its own copy of cgi_echo from the fixture's folder.
  void SetUp() override { exe_ = fixture_.CopyProgram("cgi_echo"); }

  // env is taken by value, so adding SERVER_PROTOCOL never changes a shared table such as
  // kVariables. Without that variable, the program writes the body alone.
  std::string Run(proctest::Env env, const std::string& input = "", bool withProtocol = true) {
    if (withProtocol) env.emplace_back("SERVER_PROTOCOL", "HTTP/1.1");
    proctest::Result r = proctest::Run(exe_, env, input);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    return r.output;
  }

  proctest::Fixture fixture_;
  std::string exe_;
};

// CONTENT_TYPE is read under the name HTTP_CONTENT_TYPE. HTTP_REFERER is empty, so REFERER
// supplies the value. REMOTE_PORT is not a number.
const proctest::Env kVariables = {
    {"URL", "/a/b.pl"},
    {"HTTP_HOST", "example.org:8080"},
    {"CONTENT_TYPE", "text/plain"},  // read through HTTP_CONTENT_TYPE
    {"HTTP_REFERER", ""},            // empty: the name without prefix counts
    {"REFERER", "http://back/"},
    {"QUERY_STRING", "q=1&x=%41"},
    {"SERVER_PORT", "8080"},
    {"REMOTE_PORT", "abc"},
    {"ECHO_VARS", "URL,HTTP_HOST,HTTP_CONTENT_TYPE,HTTP_REFERER,QUERY_STRING,MISSING,HTTP_MISSING"},
    {"ECHO_INTS", "SERVER_PORT,HTTP_CONTENT_LENGTH,REMOTE_PORT"},
};

// Lines follow ECHO_VARS, then ECHO_INTS. Missing names read as empty, and integers read as -1
// when absent (HTTP_CONTENT_LENGTH) or unreadable (REMOTE_PORT "abc").
const std::string kVariablesBody =
    "URL=/a/b.pl\r\n"
    "HTTP_HOST=example.org:8080\r\n"
    "HTTP_CONTENT_TYPE=text/plain\r\n"
    "HTTP_REFERER=http://back/\r\n"
    "QUERY_STRING=q=1&x=%41\r\n"
    "MISSING=\r\n"
    "HTTP_MISSING=\r\n"
    "SERVER_PORT=8080\r\n"
    "HTTP_CONTENT_LENGTH=-1\r\n"
    "REMOTE_PORT=-1\r\n";

TEST_F(CgiEcho, VariablesWithHeaders) {
  EXPECT_EQ(Run(kVariables), Headers("Status: 200 OK\r\nContent-Type: text/html\r\n", kVariablesBody));
}

TEST_F(CgiEcho, WithoutServerProtocolTheBodyAlone) {
  EXPECT_EQ(Run(kVariables, "", false), kVariablesBody);
}

// cgi_echo also registers a second module class, which must not be used.
TEST_F(CgiEcho, DefaultResponseIsEmpty) {
  // With an empty body there is no Content-Length line, unlike the Headers helper. Without the
  // protocol, nothing at all is written.
  EXPECT_EQ(Run({}), "Status: 200 OK\r\nContent-Type: text/html\r\nContent:\r\n\r\n");
  EXPECT_EQ(Run({}, "", false), "");
}

TEST_F(CgiEcho, StatusContentTypeAndCustomHeaders) {
  // Status 299 gets the reason "Success". Type "none" gives an empty type, which produces no
  // Content-Type line. The X-Two value containing CR LF comes out as just "a", with no Injected
  // line.
  const std::string out = Run({{"ECHO_STATUS", "299"},
                               {"ECHO_TYPE", "none"},
                               {"ECHO_HEADERS", "X-One:1|X-Two:a\r\nInjected: yes|Set-Cookie:c=d"},
                               {"ECHO_VARS", "URL"},
                               {"URL", "/u"}});
  EXPECT_EQ(out, Headers("Status: 299 Success\r\nX-One: 1\r\nX-Two: a\r\nSet-Cookie: c=d\r\n",
                         "URL=/u\r\n"));
}

TEST_F(CgiEcho, PostBodyIsReadToContentLength) {
  // The body holds %FC, a + for a space, an empty field between two "&", an encoded "=", an
  // invalid escape %zz, and a field without "=".
  const std::string body = "name=J%FCrg+M.&&v=%3D%41&c%zz&novalue";
  const std::string out =
      Run({{"REQUEST_METHOD", "POST"},
           {"CONTENT_LENGTH", std::to_string(body.size())},
           {"ECHO_BODY", "1"}},
          body + "&extra=never-read");
  // %FC becomes the single byte 0xFC, %zz stays as written, the empty field is skipped, and the
  // appended "&extra" part was never read.
  EXPECT_EQ(out, Headers("Status: 200 OK\r\nContent-Type: text/html\r\n",
                         "content=" + body + "\r\n" +
                             "field:name=J\xfcrg M.\r\n"
                             "field:v==A\r\n"
                             "field:c%zz\r\n"
                             "field:novalue\r\n"));
}

TEST_F(CgiEcho, HttpContentLengthComesFirst) {
  // HTTP_CONTENT_LENGTH wins over CONTENT_LENGTH, so only the first 3 bytes, "a=1", are read.
  const std::string out = Run({{"HTTP_CONTENT_LENGTH", "3"}, {"CONTENT_LENGTH", "10"}, {"ECHO_BODY", "1"}},
                              "a=1&b=2345");
  EXPECT_EQ(out, Headers("Status: 200 OK\r\nContent-Type: text/html\r\n",
                         "content=a=1\r\nfield:a=1\r\n"));
}

TEST_F(CgiEcho, ShorterInputGivesWhatArrived) {
  // A length larger than the input does not fail; the content is what arrived.
  const std::string out = Run({{"CONTENT_LENGTH", "100000"}, {"ECHO_BODY", "1"}}, "a=1&b=2");
  EXPECT_EQ(out, Headers("Status: 200 OK\r\nContent-Type: text/html\r\n",
                         "content=a=1&b=2\r\nfield:a=1\r\nfield:b=2\r\n"));
}

TEST_F(CgiEcho, NoBodyUnlessContentLengthIsPositive) {
  // Absent, zero, negative, non-numeric, and a number with a trailing space all read no body.
  for (const char* length : {"", "0", "-5", "abc", "3 "}) {
    proctest::Env env = {{"ECHO_BODY", "1"}};
    if (*length) env.emplace_back("CONTENT_LENGTH", length);
    EXPECT_EQ(Run(env, "a=1", false), "content=\r\n") << "CONTENT_LENGTH \"" << length << "\"";
  }
}

TEST_F(CgiEcho, Dates) {
  // Three HTTP date forms must give one and the same value. EXPIRES without its prefix is found as
  // HTTP_EXPIRES, and the absent HTTP_IF_MODIFIED_SINCE reads as -1.
  const std::string out = Run({{"HTTP_DATE", "Sun, 06 Nov 1994 08:49:37 GMT"},
                               {"EXPIRES", "Sunday, 06-Nov-94 08:49:37 GMT"},
                               {"HTTP_LAST", "Sun Nov  6 08:49:37 1994"},
                               {"ECHO_DATES", "HTTP_DATE,HTTP_IF_MODIFIED_SINCE,HTTP_EXPIRES,HTTP_LAST"}},
                              "", false);
  EXPECT_EQ(out,
            "HTTP_DATE=34644.367789\r\n"
            "HTTP_IF_MODIFIED_SINCE=-1.000000\r\n"
            "HTTP_EXPIRES=34644.367789\r\n"
            "HTTP_LAST=34644.367789\r\n");
}

// A recipient ignores a date it cannot read: it reads as an absent one.
TEST_F(CgiEcho, UnreadableDatesReadAsAbsent) {
  // Unreadable text, a bare "0", and a valid date followed by a parameter all read as -1, the same
  // as an absent date.
  const proctest::Env env = {{"HTTP_DATE", "yesterday <noon>"},
                             {"HTTP_EXPIRES", "0"},
                             {"HTTP_IF_MODIFIED_SINCE", "Sun, 06 Nov 1994 08:49:37 GMT; length=123"},
                             {"ECHO_DATES", "HTTP_DATE,HTTP_EXPIRES,HTTP_IF_MODIFIED_SINCE"}};
  EXPECT_EQ(Run(env, "", false),
            "HTTP_DATE=-1.000000\r\nHTTP_EXPIRES=-1.000000\r\nHTTP_IF_MODIFIED_SINCE=-1.000000\r\n");
}

TEST_F(CgiEcho, ErrorInTheActionExactBytes) {
  const proctest::Env env = {{"ECHO_THROW", "std"},
                             {"ECHO_STATUS", "404"},
                             {"ECHO_HEADERS", "X-Lost:1"},
                             {"ECHO_VARS", "URL"}};
  const std::string message = "action failed: a &lt; b &amp; &quot;c&quot; &gt; d";
  // The status 404, X-Lost header and URL body set before the throw are all replaced. 164 is the
  // byte length of the error page.
  EXPECT_EQ(Run(env),
            "Status: 500 Internal Server Error\r\n"
            "Content-Type: text/html\r\n"
            "Content-Length: 164\r\n"
            "Content:\r\n"
            "\r\n"
            "<html><head><title>Internal Server Error</title></head><body><h1>Internal Server "
            "Error</h1><p>action failed: a &lt; b &amp; &quot;c&quot; &gt; d</p></body></html>\r\n");
  EXPECT_EQ(Run(env, "", false), ErrorPage(message));
}

TEST_F(CgiEcho, OtherErrorsAndCreationErrors) {
  // A thrown value that is not a standard exception shows "Unknown error". Errors in the creation
  // step produce the same output as errors in the action.
  EXPECT_EQ(Run({{"ECHO_THROW", "other"}}), ErrorOutput("Unknown error"));
  EXPECT_EQ(Run({{"ECHO_THROW", "std"}, {"ECHO_THROW_IN", "create"}}),
            ErrorOutput("creation failed &lt;here&gt;"));
  EXPECT_EQ(Run({{"ECHO_THROW", "other"}, {"ECHO_THROW_IN", "create"}}), ErrorOutput("Unknown error"));
}

TEST_F(CgiEcho, ErrorAskedForByTheBody) {
  // The throw field is form-decoded first, then HTML-escaped in the page.
  const std::string body = "a=1&throw=%3Cb%3Ebad%3C%2Fb%3E+%26+worse";
  EXPECT_EQ(Run({{"CONTENT_LENGTH", std::to_string(body.size())}}, body),
            ErrorOutput("&lt;b&gt;bad&lt;/b&gt; &amp; worse"));
}

TEST_F(CgiEcho, ErrorAfterTheResponseWasSentAddsNothing) {
  // Once the response has been sent, a later throw writes nothing more; the output equals a normal
  // success.
  EXPECT_EQ(Run({{"ECHO_THROW", "std"}, {"ECHO_THROW_IN", "sent"}, {"ECHO_VARS", "URL"}, {"URL", "/x"}}),
            Headers("Status: 200 OK\r\nContent-Type: text/html\r\n", "URL=/x\r\n"));
}

TEST_F(CgiEcho, RedirectIsSentOnce) {
  // The Location header carries the target raw, while the page's link carries it HTML-escaped.
  const std::string target = "/dir/index.html?a=1&b=\"<x>\"";
  const std::string page =
      "<html><head><title>Moved Temporarily</title></head><body><p>This document has moved "
      "<a href=\"/dir/index.html?a=1&amp;b=&quot;&lt;x&gt;&quot;\">here</a>.</p></body></html>\r\n";
  const proctest::Env env = {{"ECHO_REDIRECT", target}, {"ECHO_STATUS", "404"}, {"ECHO_HEADERS", "X-A:1"}};
  // 302 replaces the requested 404, the custom header is kept, and Content-Type follows the custom
  // headers.
  EXPECT_EQ(Run(env), Headers("Status: 302 Moved Temporarily\r\nLocation: " + target +
                                  "\r\nX-A: 1\r\nContent-Type: text/html\r\n",
                              page));
  EXPECT_EQ(Run(env, "", false), page);
}

}  // namespace
