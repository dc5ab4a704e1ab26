// The module's string routine and where it looks for the handler prototype.
#include <string>

#include <gtest/gtest.h>

#include "ostrevin/web_module.h"
#include "platform/system.h"

namespace {

TEST(LastCharPos, FindsTheLastOccurrenceOneBased) {
  const struct {
    char ch;
    std::string s;
    std::size_t pos;
  } cases[] = {
      {'\\', "", 0},
      {'\\', "abc", 0},
      {'\\', "\\", 1},
      {'\\', "C:\\inst\\modules", 8},
      {'\\', "a\\b\\", 4},
      {'a', "abca", 4},
      {'a', "Abc", 0},  // letter case counts
      {'\0', std::string("x\0y", 3), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(LastCharPos(c.ch, c.s), c.pos) << c.s;
}

// Paths written with "/" and turned into the platform's form.
std::string P(std::string s) {
  for (char& c : s)
    if (c == '/') c = platform::PathDelim;
  return s;
}

#ifdef _WIN32
const std::string Root = "C:";
#else
const std::string Root = "";
#endif

TEST(PrototypePath, BesideTheProgramsFolderNeverInsideIt) {
  const struct {
    std::string exeDir, prototype;
  } cases[] = {
      {Root + P("/inst/modules/"), Root + P("/inst/brannock/brannock.exe")},
      {Root + P("/a/b/c/"), Root + P("/a/b/brannock/brannock.exe")},
      // a folder one level below the root: the prototype folder is in the root
      {Root + P("/modules/"), Root + P("/brannock/brannock.exe")},
  };
  for (const auto& c : cases) EXPECT_EQ(PrototypePathFor(c.exeDir), c.prototype) << c.exeDir;
}

TEST(PrototypePath, RootFolderKeepsItsDelimiter) {
  EXPECT_EQ(PrototypePathFor(Root + P("/")), Root + P("/brannock/brannock.exe"));
}

TEST(PrototypePath, NoDelimiterGivesARelativePath) {
  EXPECT_EQ(PrototypePathFor(""), P("brannock/brannock.exe"));
}

}  // namespace
