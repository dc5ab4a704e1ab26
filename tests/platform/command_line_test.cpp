#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

TEST(SplitCommandLine, WindowsStartUpRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog   a\tb  ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\perl.exe\" script.pl", {"C:\\Program Files\\perl.exe", "script.pl"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"\" x", {"", "x"}},
      {"\"unterminated arg", {"unterminated arg"}},
      {"a\\b\\\\c", {"a\\b\\\\c"}},                // backslashes not before a quote are literal
      {"\"dir\\\\\" next", {"dir\\", "next"}},     // 2n backslashes: n, quote toggles
      {"a\\\"b", {"a\"b"}},                        // 2n+1: n and a literal quote
      {"a\\\\\\\"b c", {"a\\\"b", "c"}},           // three backslashes and a quote
      {"\"a\\\\\\\"b c\"", {"a\\\"b c"}},
      {"trail\\", {"trail\\"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << "line: [" << c.line << "]";
  }
}

// A quoted argument comes back from the split whole, whatever it holds; on
// Windows (whose file names hold no double quote) the text stands as it is.
TEST(QuoteArgument, ComesBackAsOneArgument) {
  const std::vector<std::string> names = {
      "plain.txt", "with blank.txt", "", "tab\there", "C:\\web\\a.txt", "dir\\",
#ifndef _WIN32
      "q\" \"--evil.txt", "\"", "a\\\"b", "end\\", "\\\\\"x\\",
#endif
  };
  for (const std::string& name : names) {
    const std::string quoted = platform::QuoteArgument(name);
#ifdef _WIN32
    EXPECT_EQ(quoted, "\"" + name + "\"");
    // A trailing backslash would escape the closing quote: no file name ends so.
    if (!name.empty() && name.back() == '\\') continue;
#endif
    EXPECT_EQ(platform::SplitCommandLine("prog " + quoted + " next"),
              (std::vector<std::string>{"prog", name, "next"}))
        << quoted;
  }
  EXPECT_TRUE(platform::NeedsQuotes("a b"));
  EXPECT_FALSE(platform::NeedsQuotes("a\\b"));
#ifdef _WIN32
  EXPECT_FALSE(platform::NeedsQuotes("a\"b"));
#else
  EXPECT_TRUE(platform::NeedsQuotes("a\"b"));
  EXPECT_TRUE(platform::NeedsQuotes("a\tb"));
#endif
}

}  // namespace
