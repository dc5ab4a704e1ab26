#include <gtest/gtest.h>

#include <string>

#include "common/alias_lookup.h"
#include "platform/system.h"
#include "tests/support/process_test.h"

namespace {

using proctest::kWindows;

// In the templates below {D} is the platform's delimiter, {R} the fixture
// folder as the platform spells it, {U} the same with "/" for every
// delimiter (a URL that names it), {B} the same with {D} for every "/".
std::string Expand(std::string s, const std::string& root) {
  using proctest::Replaced;
  const std::string D(1, platform::PathDelim);
  const std::string U = Replaced(root, "\\", "/");
  s = Replaced(s, "{R}", root);
  s = Replaced(s, "{U}", U);
  s = Replaced(s, "{B}", Replaced(U, "/", D));
  return Replaced(s, "{D}", D);
}

struct AliasCase {
  const char* name;
  std::string aliases, url, host, expected;
};

class AliasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"one/x.pl", "one/b/x.pl", "two/x.pl", "cgi/-bin/x.pl"})
      fx.WriteFile(f, "print 1;\n");
    fx.MakeDir("empty");
  }

  std::string Resolve(const std::string& url, const std::string& host) const {
    return ResolveAlias(url, host, fx.Path("aliases.dat"));
  }

  proctest::Fixture fx;
};

TEST_F(AliasTest, Table) {
  const AliasCase cases[] = {
      // Prefix order: /a yields nothing, /b is compared with what /a left.
      {"/a no file, then /b", "[/a]\r\npath={R}{D}none\r\n[/b]\r\npath={R}{D}two\r\n",
       "/a/b/x.pl", "h", "{R}{D}two{D}{D}x.pl"},
      {"/a another host, then /b",
       "[/a]\r\npath={R}{D}one\r\nhost=other\r\n[/b]\r\npath={R}{D}two\r\n", "/a/b/x.pl", "h",
       "{R}{D}two{D}{D}x.pl"},
      {"/a matches first", "[/a]\r\npath={R}{D}one\r\n[/b]\r\npath={R}{D}two\r\n", "/a/b/x.pl",
       "h", "{R}{D}one{D}{D}b{D}x.pl"},
      {"/b then /a: only /a can match", "[/b]\r\npath={R}{D}two\r\n[/a]\r\npath={R}{D}one\r\n",
       "/a/b/x.pl", "h", "{R}{D}one{D}{D}b{D}x.pl"},
      {"/b then /a, /a yields nothing", "[/b]\r\npath={R}{D}two\r\n[/a]\r\npath={R}{D}none\r\n",
       "/a/b/x.pl", "h", ""},
      // "/" first strips the leading slash for every later section.
      {"/ first, then one/", "[/]\r\npath={R}{D}none\r\n[one/]\r\npath={R}{D}one\r\n",
       "/one/x.pl", "h", "{R}{D}one{D}x.pl"},
      {"/ first, then /one", "[/]\r\npath={R}{D}none\r\n[/one]\r\npath={R}{D}one\r\n",
       "/one/x.pl", "h", ""},
      {"/ first and matching", "[/]\r\npath={R}\r\n[/one]\r\npath={R}{D}none\r\n", "/one/x.pl",
       "h", "{R}{D}one{D}x.pl"},
      // Prefixes are not bound to path segments.
      {"/cgi serves /cgi-bin", "[/cgi]\r\npath={R}{D}cgi\r\n", "/cgi-bin/x.pl", "h",
       "{R}{D}cgi{D}-bin{D}x.pl"},
      {"prefix letter case counts", "[/ONE]\r\npath={R}{D}one\r\n", "/one/x.pl", "h", ""},
      {"URL equal to the prefix names the folder", "[/one/x.pl]\r\npath={R}{D}one\r\n",
       "/one/x.pl", "h", ""},
      {"URL naming a folder", "[/e]\r\npath={R}\r\n", "/e/empty", "h", ""},
      // Hosts.
      {"host with port", "[/one]\r\npath={R}{D}one\r\nhost=example.com\r\n", "/one/x.pl",
       "example.com:8080", "{R}{D}one{D}{D}x.pl"},
      {"host in other letter case", "[/one]\r\npath={R}{D}one\r\nhost=example.com\r\n",
       "/one/x.pl", "Example.com", ""},
      {"host key in other letter case", "[/one]\r\npath={R}{D}one\r\nHOST=example.com\r\n",
       "/one/x.pl", "other", ""},
      {"host *", "[/one]\r\npath={R}{D}one\r\nhost=*\r\n", "/one/x.pl", "any:1",
       "{R}{D}one{D}{D}x.pl"},
      {"host 127.0.0.1 serves every host", "[/one]\r\npath={R}{D}one\r\nhost=127.0.0.1\r\n",
       "/one/x.pl", "example.com", "{R}{D}one{D}{D}x.pl"},
      {"empty host serves every host", "[/one]\r\npath={R}{D}one\r\nhost=\r\n", "/one/x.pl",
       "example.com", "{R}{D}one{D}{D}x.pl"},
      {"port only in the alias does not match", "[/one]\r\npath={R}{D}one\r\nhost=h:80\r\n",
       "/one/x.pl", "h:80", ""},
      // No way out of the folder; a later section still sees the shortened URL.
      {"..", "[/one]\r\npath={R}{D}one\r\n", "/one/../two/x.pl", "h", ""},
      // On POSIX "b\..\x.pl" is one name: no such file, and no way out either.
      {".. with a backslash", "[/one]\r\npath={R}{D}one\r\n", "/one/b\\..\\x.pl", "h", ""},
      {".. skipped, later section", "[/p]\r\npath={R}{D}one\r\n[/..]\r\npath={R}{D}two\r\n",
       "/p/../x.pl", "h", "{R}{D}two{D}{D}x.pl"},
      // The folder value.
      {"trailing backslash", "[/one]\r\npath={R}{D}one{D}\r\n", "/one/x.pl", "h",
       "{R}{D}one{D}{D}x.pl"},
      // A folder that ends in "/" ends in its delimiter on POSIX only.
      {"folder with forward slashes", "[/one]\r\npath={U}/one/\r\n", "/one/x.pl", "h",
       kWindows ? "{U}/one/{D}{D}x.pl" : "{U}/one/{D}x.pl"},
      {"empty path: the rest alone", "[/abs]\r\npath=\r\n", "/abs{U}/one/x.pl", "h",
       "{B}{D}one{D}x.pl"},
      {"no path key: the rest alone", "[/abs]\r\nhost=*\r\n", "/abs{U}/two/x.pl", "h",
       "{B}{D}two{D}x.pl"},
      // The file.
      {"no sections", "", "/one/x.pl", "h", ""},
      {"a byte-order mark before the first section", "\xEF\xBB\xBF[/one]\r\npath={R}{D}one\r\n",
       "/one/x.pl", "h", "{R}{D}one{D}{D}x.pl"},
      {"empty section name is skipped", "[]\r\npath={R}{D}one\r\n", "/one/x.pl", "h", ""},
      {"duplicate section: first counts",
       "[/one]\r\npath={R}{D}none\r\n[/ONE]\r\npath={R}{D}one\r\n[/one]\r\npath={R}{D}one\r\n",
       "/one/x.pl", "h", ""},
  };
  for (const auto& c : cases) {
    fx.WriteFile("aliases.dat", Expand(c.aliases, fx.Path()));
    EXPECT_EQ(Resolve(Expand(c.url, fx.Path()), c.host), Expand(c.expected, fx.Path()))
        << c.name;
  }
}

TEST_F(AliasTest, NoAliasesFile) { EXPECT_EQ(Resolve("/one/x.pl", "h"), ""); }

TEST_F(AliasTest, ReadsNeverChangeTheFile) {
  const std::string text = "junk\r\n[/one]\r\npath=" + fx.Path("one") + "\r\n[/x]\r\n";
  fx.WriteFile("aliases.dat", text);
  EXPECT_NE(Resolve("/one/x.pl", "h"), "");
  EXPECT_EQ(fx.ReadFile("aliases.dat"), text);
}

}  // namespace
