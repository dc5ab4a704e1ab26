/*
 * These tests cover decoding a posted form body, the request holding its body, the status reason
 * table, and the text a CGI response writes. DecodeFormFields splits the body at "&", drops empty
 * parts, then decodes "+" and valid %XX escapes inside each part; CountFormFields and
 * HasFormFields must agree with it without decoding. TWebResponse holds the status, reason, type,
 * length, location and custom headers. proctest::SentText renders either the whole response or the
 * body alone, and the expected texts fix the header order and how bad header text is dropped or
 * cut.
 */
#include "cgi/http_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process_test.h"

namespace {

// ---- form fields --------------------------------------------------------

TEST(DecodeFormFields, Table) {
  using V = std::vector<std::string>;
  // One form body and the fields it must decode to, in order.
  struct Case {
    const char* body;
    V fields;
  };
  // Malformed escapes stay as they are: "%4", "%zz" and "%4G" are copied. "%%41" keeps the first
  // "%" and turns "%41" into "A". Decoding comes after the split, so "%26" puts a literal "&" in a
  // value. Trailing CR LF is not trimmed.
  const Case cases[] = {
      {"", V{}},
      {"a=1", V{"a=1"}},
      {"a=1&b=2&a=3", V{"a=1", "b=2", "a=3"}},
      {"mdesc=Text+viewer", V{"mdesc=Text viewer"}},
      {"p=C%3A%5Cbin%5cv.exe", V{"p=C:\\bin\\v.exe"}},
      {"k%3Dx=v", V{"k=x=v"}},             // decoded as a whole part
      {"a=%26&b=%2B+", V{"a=&", "b=+ "}},  // an encoded "&" splits nothing
      {"a=100%", V{"a=100%"}},
      {"a=%4", V{"a=%4"}},
      {"a=%zz%4G", V{"a=%zz%4G"}},
      {"a=%%41", V{"a=%A"}},
      {"a=%00b", V{std::string("a=\0b", 4)}},
      {"a=%e4", V{"a=\xe4"}},
      {"novalue", V{"novalue"}},
      {"a=1&&b=2", V{"a=1", "b=2"}},  // empty parts carry no field
      {"&a=1&", V{"a=1"}},
      {"&", V{}},
      {"=", V{"="}},
      {"a=1\r\n", V{"a=1\r\n"}},
  };
  for (const Case& c : cases) {
    const TStringList fields = DecodeFormFields(c.body);
    // Comparing as vectors makes gtest print both lists on a mismatch.
    EXPECT_EQ(V(fields.begin(), fields.end()), c.fields) << "body: \"" << c.body << "\"";
    // Counted without decoding, as an administration address does first.
    EXPECT_EQ(CountFormFields(c.body), c.fields.size()) << "body: \"" << c.body << "\"";
    // HasFormFields must be false for "" and "&", which hold only empty parts.
    EXPECT_EQ(HasFormFields(c.body), !c.fields.empty()) << "body: \"" << c.body << "\"";
  }
}

TEST(DecodeFormFields, LookupByName) {
  // Values matches names in any letter case, so "module" finds "Module".
  TStringList fields = DecodeFormFields("delete=1&Module=brannock_pdf");
  EXPECT_EQ(fields.Values("module"), "brannock_pdf");
  EXPECT_EQ(fields.Values("delete"), "1");
}

TEST(TWebRequest, BodyIsHeldOnceAsItCame) {
  TWebRequest request("a=1&b=two+words");
  // Content returns the body undecoded, "+" included.
  EXPECT_EQ(request.Content(), "a=1&b=two+words");
  // A child's input shares the bytes rather than copying them.
  EXPECT_EQ(request.SharedContent().get(), &request.Content());
}

// ---- response -----------------------------------------------------------

TEST(StatusReason, TableAndClasses) {
  EXPECT_EQ(StatusReason(200), "OK");
  // Table codes give the table's own wording, such as 406 "None Acceptable" and 412 "Unless True".
  EXPECT_EQ(StatusReason(203), "Non-Authoritative Information");
  EXPECT_EQ(StatusReason(302), "Moved Temporarily");
  EXPECT_EQ(StatusReason(404), "Not Found");
  EXPECT_EQ(StatusReason(406), "None Acceptable");
  EXPECT_EQ(StatusReason(412), "Unless True");
  EXPECT_EQ(StatusReason(504), "Gateway Timeout");
  // Outside the table: by class.
  EXPECT_EQ(StatusReason(102), "Informational");
  EXPECT_EQ(StatusReason(299), "Success");
  EXPECT_EQ(StatusReason(307), "Redirection");
  EXPECT_EQ(StatusReason(418), "Client Error");
  EXPECT_EQ(StatusReason(505), "Server Error");
  // 0, 99, 600 and -200 fall outside every class and give "Unknown".
  EXPECT_EQ(StatusReason(0), "Unknown");
  EXPECT_EQ(StatusReason(99), "Unknown");
  EXPECT_EQ(StatusReason(600), "Unknown");
  EXPECT_EQ(StatusReason(-200), "Unknown");
}

TEST(TWebResponse, Defaults) {
  // A fresh response is 200 OK, text/html, with an empty body. Its header block then has no
  // Content-Length line and ends with "Content:" and a blank line. Without headers, an empty body
  // writes nothing.
  TWebResponse r;
  EXPECT_EQ(r.StatusCode(), 200);
  EXPECT_EQ(r.ReasonString(), "OK");
  EXPECT_EQ(r.ContentType(), "text/html");
  EXPECT_EQ(r.ContentLength(), 0);
  EXPECT_FALSE(r.Sent());
  EXPECT_EQ(proctest::SentText(r, true), "Status: 200 OK\r\nContent-Type: text/html\r\nContent:\r\n\r\n");
  EXPECT_EQ(proctest::SentText(r, false), "");
}

TEST(TWebResponse, StatusSetsReasonAndContentSetsLength) {
  TWebResponse r;
  // SetStatusCode also updates the reason. SetContent sets ContentLength to the byte count:
  // "<p>x</p>\r\n" is 10.
  r.SetStatusCode(404);
  EXPECT_EQ(r.ReasonString(), "Not Found");
  r.SetContent("<p>x</p>\r\n");
  EXPECT_EQ(r.ContentLength(), 10);
  EXPECT_EQ(proctest::SentText(r, true),
            "Status: 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 10\r\n"
            "Content:\r\n\r\n<p>x</p>\r\n");
  EXPECT_EQ(proctest::SentText(r, false), "<p>x</p>\r\n");
  r.SetStatusCode(299);
  // 299 is not in the table, so the class name "Success" is used. The 22 characters span the
  // 21-character status line and the next header's first letter.
  EXPECT_EQ(proctest::SentText(r, true).substr(0, 22), "Status: 299 Success\r\nC");
}

TEST(TWebResponse, ContentLengthWrittenIsTheProperty) {
  TWebResponse r;
  r.SetContent("abc");
  // The length line writes the property, 7, not the 3 bytes actually sent.
  r.SetContentLength(7);
  EXPECT_EQ(proctest::SentText(r, true),
            "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 7\r\nContent:\r\n\r\nabc");
  // An empty body has no length line, whatever the property says.
  r.SetContent("");
  r.SetContentLength(5);
  EXPECT_EQ(proctest::SentText(r, true), "Status: 200 OK\r\nContent-Type: text/html\r\nContent:\r\n\r\n");
}

TEST(TWebResponse, EmptyContentTypeWritesNoLine) {
  TWebResponse r;
  // With an empty type, the Content-Type line is left out entirely.
  r.SetContentType("");
  r.SetContent("x");
  EXPECT_EQ(proctest::SentText(r, true), "Status: 200 OK\r\nContent-Length: 1\r\nContent:\r\n\r\nx");
}

// The order is: status, Location, custom headers in insertion order, Content-Type, Content-Length,
// then "Content:". A custom "content-type" is not merged with the property, so both lines appear.
TEST(TWebResponse, HeaderOrder) {
  TWebResponse r;
  r.SetContentType("text/plain");
  r.CustomHeaders().emplace_back("X-First", "1");
  r.CustomHeaders().emplace_back("Set-Cookie", "a=b; path=/");
  r.CustomHeaders().emplace_back("content-type", "text/plain");
  r.SetLocation("/there");
  r.SetStatusCode(303);
  r.SetContent("body");
  EXPECT_EQ(proctest::SentText(r, true),
            "Status: 303 See Other\r\n"
            "Location: /there\r\n"
            "X-First: 1\r\n"
            "Set-Cookie: a=b; path=/\r\n"
            "content-type: text/plain\r\n"
            "Content-Type: text/plain\r\n"
            "Content-Length: 4\r\n"
            "Content:\r\n"
            "\r\n"
            "body");
}

// A name must consist of token characters only. Empty names and names holding a blank are dropped
// one by one, while the others stay. The last name uses every allowed punctuation character.
TEST(TWebResponse, CustomHeaderWhoseNameIsNoTokenIsNotSent) {
  // Page text that a child's header block swept up: a server refuses such a
  // "header" and with it the whole response.
  TWebResponse r;
  r.CustomHeaders().emplace_back("<textarea style=\"font-size", "16; color: \"\">");
  r.CustomHeaders().emplace_back("X-Ok", "1");
  r.CustomHeaders().emplace_back("", "empty name");
  r.CustomHeaders().emplace_back("Bad Name", "blank inside");
  r.CustomHeaders().emplace_back("x!#$%&'*+-.^_`|~9", "all token characters");
  EXPECT_EQ(proctest::SentText(r, true),
            "Status: 200 OK\r\n"
            "X-Ok: 1\r\n"
            "x!#$%&'*+-.^_`|~9: all token characters\r\n"
            "Content-Type: text/html\r\n"
            "Content:\r\n\r\n");
}

// A value is cut at its first CR, LF or NUL, so the rest can never form a new header line.
// Location keeps "/a", X-C's value becomes empty, and the content type keeps "text/html".
TEST(TWebResponse, HeaderTextIsCutAtCrLfOrNul) {
  using namespace std::string_literals;
  TWebResponse r;
  r.SetLocation("/a\r\nSet-Cookie: evil=1");
  r.CustomHeaders().emplace_back("X-A", "one\ntwo");
  // A name that holds a line break or a NUL is no token: not sent.
  r.CustomHeaders().emplace_back("X-B\r\nX-Injected", "v");
  r.CustomHeaders().emplace_back("Status\0X"s, "302");
  r.CustomHeaders().emplace_back("X-C", "\rgone");
  r.CustomHeaders().emplace_back("X-E", "cut\0here"s);
  r.SetContentType("text/html\nX-D: 1");
  EXPECT_EQ(proctest::SentText(r, true),
            "Status: 200 OK\r\n"
            "Location: /a\r\n"
            "X-A: one\r\n"
            "X-C: \r\n"
            "X-E: cut\r\n"
            "Content-Type: text/html\r\n"
            "Content:\r\n\r\n");
}

// The body is never cut: CR LF, NUL and byte 0xFF are all written, and the length counts all 8
// bytes.
TEST(TWebResponse, BodyIsWrittenAsIs) {
  TWebResponse r;
  // The size is given explicitly because the literal holds a NUL.
  const std::string body("line\r\n\0\xff", 8);
  r.SetContent(body);
  EXPECT_EQ(r.ContentLength(), 8);
  EXPECT_EQ(proctest::SentText(r, false), body);
  EXPECT_EQ(proctest::SentText(r, true),
            "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 8\r\nContent:\r\n\r\n" +
                body);
}

}  // namespace
