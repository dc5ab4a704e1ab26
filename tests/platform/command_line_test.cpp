#include <gtest/gtest.h>

#include "platform/platform.h"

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

}  // namespace
