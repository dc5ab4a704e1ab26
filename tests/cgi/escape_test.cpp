#include "cgi/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeHtmlText, TheFourCharacters) {
  EXPECT_EQ(EscapeHtmlText("/a?b=1&c=<x>\"y\"'z'"), "/a?b=1&amp;c=&lt;x&gt;&quot;y&quot;'z'");
  EXPECT_EQ(EscapeHtmlText(""), "");
}

// Page text and form attribute values differ in the double quote only;
// every other byte stays, the apostrophe, line breaks and high bytes too.
TEST(Escape, MarkupContextsWriteFourCharacters) {
  const struct {
    EscapeContext context;
    const char* quote;
  } contexts[] = {{EscapeContext::HtmlText, "&quot;"}, {EscapeContext::AttributeValue, "&#34;"}};
  for (const auto& [context, quote] : contexts) {
    EXPECT_EQ(Escape("Say \"<b>&hi</b>\"", context),
              std::string("Say ") + quote + "&lt;b&gt;&amp;hi&lt;/b&gt;" + quote);
    for (int c = 0; c < 256; ++c) {
      const std::string byte(1, static_cast<char>(c));
      if (c == '&' || c == '<' || c == '>' || c == '"') continue;
      EXPECT_EQ(Escape(byte, context), byte) << c;
    }
    EXPECT_EQ(Escape("", context), "");
  }
}

// A link's segment keeps ".", digits and letters; a posted form value also
// keeps "-" and "_", an administration address "-", "_" and "~". Every other
// byte is "%" and two upper-case digits.
TEST(Escape, PercentContextsKeepTheirBytesAndEncodeTheRest) {
  const struct {
    EscapeContext context;
    std::string kept;
  } contexts[] = {{EscapeContext::UrlPathSegment, "."}, {EscapeContext::FormValue, "-_."},
                  {EscapeContext::AdminAddressSegment, "-_.~"}};
  const char* const hex = "0123456789ABCDEF";
  for (const auto& [context, kept] : contexts) {
    for (int c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      const std::string expected = alnum || kept.find(ch) != std::string::npos
                                       ? std::string(1, ch)
                                       : std::string{'%', hex[c >> 4], hex[c & 15]};
      EXPECT_EQ(Escape(std::string(1, ch), context), expected) << c;
    }
  }
  EXPECT_EQ(Escape("C:\\my files\\a-b_c.exe", EscapeContext::FormValue),
            "C%3A%5Cmy%20files%5Ca-b_c.exe");
  EXPECT_EQ(Escape("a-b_c d.txt", EscapeContext::UrlPathSegment), "a%2Db%5Fc%20d.txt");
  EXPECT_EQ(Escape(std::string("\0x\0", 3), EscapeContext::FormValue), "%00x%00");
  EXPECT_EQ(Escape("brannock_a?x#y/%z", EscapeContext::AdminAddressSegment),
            "brannock_a%3Fx%23y%2F%25z");
}

// A listing's link to an entry: the raw bytes of its name.
TEST(Escape, UrlPathSegmentOfNames) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b.txt", "a%20b.txt"},
      {"x-y_z~", "x%2Dy%5Fz%7E"},
      {"100%", "100%25"},
      {"\xC4", "%C4"},
      {"caf\xC3\xA9\xFF", "caf%C3%A9%FF"},  // valid UTF-8 or not
      {"a/b\\c", "a%2Fb%5Cc"},
      {"AZaz09.", "AZaz09."},
      {"\"&<>", "%22%26%3C%3E"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escape(c.in, EscapeContext::UrlPathSegment), c.out) << "text " << c.in;
  }
}

}  // namespace
