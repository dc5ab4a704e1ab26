// Pieces of the listing page: sizes, the parent link, one entry row and the
// content types.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "lumivane/dir_entry.h"
#include "lumivane/mime_table.h"
#include "lumivane/web_module.h"
#include "platform/system.h"

namespace {

// Below 1024 bytes the count uses the given thousands separator. From 1024 up, "." both groups
// thousands and marks decimals whatever the locale. The unit is chosen before rounding:
// 1048575/1024 = 1023.999 rounds to "1.024.00 Kb".
TEST(FormatSize, BothLocalesGiveTheSameKbAndMbText) {
  const struct {
    std::int64_t size;
    const char* commaDot;  // thousands ",", decimal "."
    const char* dotComma;  // thousands ".", decimal ","
  } cases[] = {
      {0, "0 bytes", "0 bytes"},
      {999, "999 bytes", "999 bytes"},
      {1023, "1,023 bytes", "1.023 bytes"},
      {1024, "1.00 Kb", "1.00 Kb"},
      {1536, "1.50 Kb", "1.50 Kb"},
      {1048575, "1.024.00 Kb", "1.024.00 Kb"},
      {1048576, "1.00 Mb", "1.00 Mb"},
      {1200000000, "1.144.41 Mb", "1.144.41 Mb"},
      {4294967296LL, "4.096.00 Mb", "4.096.00 Mb"},
      {5368709120LL, "5.120.00 Mb", "5.120.00 Mb"},
      {INT64_MAX, "8.796.093.022.208.00 Mb", "8.796.093.022.208.00 Mb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSize(c.size, ',', '.'), c.commaDot) << c.size;
    EXPECT_EQ(FormatSize(c.size, '.', ','), c.dotComma) << c.size;
  }
}

TEST(FormatSize, RoundsToTwoDecimals) {
  // 1034/1024 = 1.00976, which rounds to 1.01.
  EXPECT_EQ(FormatSize(1029, ',', '.'), "1.00 Kb");  // 1.0048...
  EXPECT_EQ(FormatSize(1030, ',', '.'), "1.01 Kb");  // 1.0058...
  EXPECT_EQ(FormatSize(1034, ',', '.'), "1.01 Kb");  // 1.00976... is 1.01 rounded
}

TEST(ParentLink, Table) {
  const struct {
    const char* url;
    const char* windows;  // "\\" and ":" delimit as "/" does
    const char* posix;    // they are characters of a name
  } cases[] = {
      {"/docs/img/", "/docs", "/docs"},
      {"/docs/img", "/docs", "/docs"},
      {"/docs/", "/", "/"},
      {"/docs", "/", "/"},
      {"//", "/", "/"},
      {"/", "", ""},
      {"docs", "", ""},
      {"", "", ""},
      {"\\a\\b", "/a", ""},
      {"/a\\b\\c/", "/a/b", "/"},
      {"/a:b/", "/a", "/"},
      {"/c\\d", "/c", "/"},
      {"/x:y/inner/", "/x:y", "/x:y"},
      {"/c\\d/inner", "/c/d", "/c\\d"},
  };
  for (const auto& c : cases) {
    // Only Windows treats "\\" and ":" as delimiters, and the result uses "/": "/c\\d/inner" gives
    // "/c/d". A URL with no delimiter, or only "/", has no parent and gives "".
    EXPECT_EQ(ParentLink(c.url), platform::PathDelim == '\\' ? c.windows : c.posix) << "URL " << c.url;
  }
}

class EntryRow : public ::testing::Test {
 protected:
  // Each test builds the module before use and destroys it afterwards.
  void SetUp() override { module.WebModuleCreate(); }
  void TearDown() override { module.WebModuleDestroy(); }

  // The row that the listing of `url` has for `entry`.
  std::string Row(const THttpDirEntry& entry, const std::string& url) const {
    std::string row;
    // LinkPrefix turns the request URL into the start of each entry's link, which AppendEntryRow
    // appends to.
    module.AppendEntryRow(row, entry, LinkPrefix(url));
    return row;
  }

  // A fixed timestamp, so every row's date and time cells read 05-Jul-2003 and 14:03:08.
  static THttpDirEntry Entry(const std::string& name) {
    THttpDirEntry e;
    e.Name = name;
    e.Year = 2003;
    e.Month = 7;
    e.Day = 5;
    e.Hour = 14;
    e.Minute = 3;
    e.Second = 8;
    return e;
  }

  TWebModule1 module;
};

TEST_F(EntryRow, ReadOnlyFileWithBlankInItsName) {
  THttpDirEntry e = Entry("a b.txt");
  e.Size = 1536;
  e.IsReadOnly = true;
  // The cells are attributes, content type, size, date, time and link, with spacer cells between
  // them; the blank in the name is encoded as %20 in the link.
  EXPECT_EQ(Row(e, "/docs/"),
            "<td class=\"direntry\">-r---</td><td class=\"direntry\" width=\"20\"></td>"
            "<td class=\"dirtype\">text/plain</td><td class=\"direntry\" width=\"20\"></td>"
            "<td class=\"direntry\" align=\"right\">1.50 Kb</td>"
            "<td class=\"direntry\" width=\"20\"></td><td class=\"direntry\">05-Jul-2003</td>"
            "<td class=\"direntry\" width=\"8\"></td><td class=\"direntry\">14:03:08</td>"
            "<td class=\"direntry\" width=\"20\"></td>"
            "<td class=\"direntry\"><a href=\"/docs/a%20b.txt\">a b.txt</a></td>\r\n");
}

TEST_F(EntryRow, DirectoryHasNoSizeAndNoFinalSlash) {
  THttpDirEntry e = Entry("img");
  e.IsDirectory = true;
  e.IsSystem = true;
  e.Size = 4096;
  const std::string row = Row(e, "/docs");
  // A directory shows "d" and "directory" and leaves the size cell empty despite Size 4096. The
  // prefix adds "/" after "/docs".
  EXPECT_EQ(row.substr(0, 30), "<td class=\"direntry\">drws-</td");
  EXPECT_NE(row.find("<td class=\"dirtype\">directory</td>"), std::string::npos);
  EXPECT_NE(row.find("<td class=\"direntry\" align=\"right\"></td>"), std::string::npos);
  EXPECT_NE(row.find("<a href=\"/docs/img\">img</a></td>\r\n"), std::string::npos);
}

TEST_F(EntryRow, AttributesAndLinks) {
  const struct {
    bool readOnly, system, hidden;
    const char* attributes;
  } flags[] = {{false, false, false, "-rw--"}, {true, false, true, "-r--h"},
               {false, true, false, "-rws-"}};
  for (const auto& f : flags) {
    THttpDirEntry e = Entry("f");
    e.IsReadOnly = f.readOnly;
    e.IsSystem = f.system;
    e.IsHidden = f.hidden;
    // The 21 characters skipped are the opening <td class="direntry">. "w" shows only when not
    // read-only, "s" for system and "h" for hidden.
    EXPECT_EQ(Row(e, "/").substr(21, 5), f.attributes);
  }
  // The name is encoded in the link and escaped in its text; the URL from
  // the request is escaped too.
  const std::string row = Row(Entry("x&y<1>.txt"), "/a\"b<c>&d");
  EXPECT_NE(row.find("<a href=\"/a&quot;b&lt;c&gt;&amp;d/x%26y%3C1%3E.txt\">x&amp;y&lt;1&gt;.txt</a>"),
            std::string::npos)
      << row;
  // An empty URL still yields a "/" before the name.
  EXPECT_NE(Row(Entry("n"), "").find("<a href=\"/n\">"), std::string::npos);
}

TEST_F(EntryRow, DotNamesAndVolumesHaveNoRow) {
  // ".", ".." and volume labels produce no row at all.
  EXPECT_EQ(Row(Entry("."), "/"), "");
  EXPECT_EQ(Row(Entry(".."), "/"), "");
  THttpDirEntry volume = Entry("LABEL");
  volume.IsVolume = true;
  EXPECT_EQ(Row(volume, "/"), "");
}

TEST(MimeTable, LooksUpTheLastExtensionInLowerCase) {
  TMimeTable table;
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"index.html", "text/html"},
      {"README.TXT", "text/plain"},
      {"photo.JpEg", "image/jpeg"},
      {"archive.tar.gz", "application/gzip"},
      {"script.pl", "application/x-perl"},
      {"data.xml", "text/xml"},  // the built-in type wins over a registered one
      {"noextension", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {"odd.zz9unknown", "application/octet-stream"},
      {"dir.d\\file", "application/octet-stream"},
      {"a.txt:stream", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  // Names with no dot, nothing after the last dot, or unknown text after it fall back to
  // application/octet-stream.
  for (const auto& c : cases) EXPECT_EQ(table.GetFileMIMEType(c.name), c.type) << c.name;
}

TEST(MimeTable, AddsTheMachinesRegisteredTypes) {
  TMimeTable table;
  const auto registered = platform::RegisteredContentTypes();
  if (registered.empty()) GTEST_SKIP() << "no content types registered on this machine";
  for (const auto& [extension, type] : registered) {
    // A name's extension starts at its last dot, so ".pcf.z" is never looked up.
    if (type.empty() || type == "application/octet-stream") continue;
    // Registered types that are empty or octet-stream prove nothing and are skipped.
    if (extension.find('.', 1) != std::string::npos) continue;
    EXPECT_NE(table.GetFileMIMEType("file" + extension), "application/octet-stream") << extension;
  }
}

}  // namespace
