/*
 * These tests cover the text and number helpers. StrToIntDef gives the caller's default for any
 * text that is not a whole 32-bit integer. IntToStr is also covered, along with ASCII-only
 * letter-case functions, case-sensitive StartsWith, ReplaceAll, and GetEnv, which reads through a
 * fixed buffer. ScopedEnv sets and unsets process variables for the GetEnv test.
 */
#include "cgi/sysutils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "tests/support/scoped_env.h"

namespace {

struct IntCase {
  const char* text;
  std::int32_t expected;
};

TEST(StrToIntDef, Table) {
  const std::int32_t def = 777;
  // Decimal text allows leading spaces, but not tabs, plus one sign; any trailing text gives the
  // default. Hexadecimal needs "0x", "$" or "x" in either case, takes no sign and reads 32 bits as
  // they stand. So "0xFFFFFFFF" is -1 and "$80000000" is INT32_MIN, while a ninth significant
  // digit overflows to the default.
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"   17", 17},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", def},
      {"-2147483649", def},
      {"99999999999999999999", def},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$10", 16},
      {"x10", 16},
      {"X10", 16},
      {"  0x10", 16},
      {"FFFFFFFF", def},  // hexadecimal needs its prefix
      {"0xFFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"0x7FFFFFFF", 2147483647},
      {"0x000000010", 16},  // leading zeros do not count against 32 bits
      {"0x100000000", def},
      {"0x", def},
      {"$", def},
      {"x", def},
      {"-0x10", def},
      {"+$10", def},
      {"0xG", def},
      {"", def},
      {"   ", def},
      {"+", def},
      {"-", def},
      {"42 ", def},
      {"4 2", def},
      {"\t42", def},
      {"12abc", def},
      {"1.5", def},
      {"--1", def},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(StrToIntDef(c.text, def), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(StrToIntDef, DefaultIsReturnedAsGiven) {
  // The default comes back unchanged, whatever its value.
  EXPECT_EQ(StrToIntDef("abc", -1), -1);
  EXPECT_EQ(StrToIntDef("", 5000), 5000);
}

TEST(IntToStr, SignsAndLimits) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-1), "-1");
  EXPECT_EQ(IntToStr(5000), "5000");
  // Printing INT64_MIN in full shows that IntToStr takes a 64-bit value.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

TEST(LetterCase, AsciiOnlyAndPositionsKept) {
  // Only A-Z and a-z change case. The bytes 0xE4 and 0xC4 stay as they are, so SameText treats
  // them as different.
  const std::string mixed = "aZ09-\xe4\xC4.exe";
  EXPECT_EQ(UpperCase(mixed), "AZ09-\xe4\xC4.EXE");
  EXPECT_EQ(LowerCase(mixed), "az09-\xe4\xC4.exe");
  EXPECT_TRUE(SameText("Content-Type", "content-TYPE"));
  EXPECT_FALSE(SameText("\xe4", "\xC4"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_TRUE(SameText("", ""));
}

TEST(StartsWith, CaseCounts) {
  EXPECT_TRUE(StartsWith("brannock_pdf", "brannock_"));
  EXPECT_FALSE(StartsWith("Brannock_pdf", "brannock_"));
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_FALSE(StartsWith("ab", "abc"));
}

struct ReplaceCase {
  std::string s, find, replacement, expected;
};

TEST(ReplaceAll, Table) {
  using namespace std::string_literals;
  // ReplaceAll scans left to right and resumes after each inserted replacement. So "xaxa" ends
  // after one pass, and "aaa" with "aa" gives "ba".
  const ReplaceCase cases[] = {
      {"abc", "", "x", "abc"},                 // an empty Find has no occurrence
      {"", "a", "x", ""},                      // empty S
      {"a/b/c", "/", "\\", "a\\b\\c"},
      {"xaxa", "a", "aa", "xaaxaa"},          // Replacement holding Find: no loop
      {"aaa", "aa", "b", "ba"},                // occurrences never overlap
      {"aaaa", "aa", "b", "bb"},
      {"Abc", "a", "x", "Abc"},                // letter case counts
      {"a;b;;c", ";", "\n", "a\nb\n\nc"},
      {"12,5 Kb", ",", ".", "12.5 Kb"},
      {"a\0b\0"s, "\0"s, "-", "a-b-"},         // NUL is a byte like any other
      {"abc", "abc", "", ""},
      {"abcabc", "bc", "", "aa"},
      {"ab", "abc", "x", "ab"},                // Find longer than S
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.s, c.find, c.replacement), c.expected)
        << "'" << c.s << "' '" << c.find << "' '" << c.replacement << "'";
}

TEST(GetEnv, ThroughItsBuffer) {
  proctest::ScopedEnv env;
  const std::string v4095(4095, 'v');
  // A 4095-character value comes back whole. At 4096 characters the result is empty rather than
  // cut, just as for an unset variable.
  const std::pair<std::string, std::string> cases[] = {
      {v4095, v4095}, {v4095 + "w", ""}, {"short", "short"}};
  for (const auto& [value, expected] : cases) {
    env.Set("TEST_VALUE", value);
    EXPECT_EQ(GetEnv("TEST_VALUE"), expected) << value.size() << " characters";
  }
  env.Unset("TEST_VALUE");
  EXPECT_EQ(GetEnv("TEST_VALUE"), "");
}

}  // namespace
