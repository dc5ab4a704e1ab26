// lumivane.exe run as the server runs it: in a fixture folder with its own
// modules.dat, the CGI variables in its environment, the whole response
// compared.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/admin_post.h"
#include "platform/system.h"
#include "tests/support/golden_pages.h"
#include "tests/support/process_test.h"

namespace {

namespace fs = std::filesystem;

// The column header row a listing is expected to carry between the parent row and the entries. It
// is compared byte for byte, including its closing tags and the CRLF at its end.
const std::string HeaderRow =
    "<tr><td class=\"dirheader\">Attributes</td><td class=\"dirheader\" width=\"20\"></td>"
    "<td class=\"dirheader\">Type</td><td class=\"dirheader\" width=\"20\"></td>"
    "<td class=\"dirheader\" align=\"right\">Size</td><td class=\"dirheader\" width=\"20\"></td>"
    "<td class=\"dirheader\" colspan=\"3\">Last modified</td>"
    "<td class=\"dirheader\" width=\"20\"></td><td class=\"dirheader\">Name</a></td></tr>\r\n";

using golden::PageEnd;
using golden::PageStart;

// The first row of the table when the listed URL has a parent. It ends without a CRLF, so
// HeaderRow follows it directly.
std::string ParentRow(const std::string& link) {
  return "<tr><td class=\"dirtitle\"><a href=\"" + link + "\">[Parent Directory]</a></td></tr>";
}

// The cells of one listing entry, in page order: attribute letters, MIME type, size text, date,
// time, link target and link text.
struct Row {
  std::string attributes, type, size, date, time, link, text;
};

// Builds one entry row as the program emits it. Each cell is separated by a spacer cell; the
// spacer before the time is 8 wide, the others 20. The last cell is followed by CRLF before
// "</tr>".
std::string RowText(const Row& r) {
  return "<tr><td class=\"direntry\">" + r.attributes +
         "</td><td class=\"direntry\" width=\"20\"></td><td class=\"dirtype\">" + r.type +
         "</td><td class=\"direntry\" width=\"20\"></td><td class=\"direntry\" align=\"right\">" +
         r.size + "</td><td class=\"direntry\" width=\"20\"></td><td class=\"direntry\">" + r.date +
         "</td><td class=\"direntry\" width=\"8\"></td><td class=\"direntry\">" + r.time +
         "</td><td class=\"direntry\" width=\"20\"></td><td class=\"direntry\"><a href=\"" +
         r.link + "\">" + r.text + "</a></td>\r\n</tr>\r\n";
}

// Sets a last-write time given in local time; false when the file system
// does not keep it.
bool SetLocalWriteTime(const std::string& path, int year, int month, int day, int hour,
                       int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative tm_isdst lets mktime decide whether daylight saving time applies on that date, so
  // the wall-clock time asked for is the one stored.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime returns -1 for a time it cannot represent. That counts as a test failure, not as a file
  // system that cannot hold the time.
  if (t == static_cast<std::time_t>(-1)) {
    ADD_FAILURE() << "no such local time";
    return false;
  }
  // The local time_t goes through system_clock into file_clock because last_write_time takes
  // file_clock time points.
  const auto wanted = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t));
  std::error_code ec;
  fs::last_write_time(fs::path(path), wanted, ec);
  if (ec) return false;
  // The time is read back: a file system that clamps or rounds the time by a second or more
  // reports false. Callers then either skip the date check or fall back to the time actually
  // stored.
  const auto kept = fs::last_write_time(fs::path(path), ec);
  return !ec && std::chrono::abs(kept - wanted) < std::chrono::seconds(1);
}

// The date and time cells of a folder's last write, in local time with the
// seconds made even as the listing shows them: a time of the test's choice
// where the C++ library can set a folder's time, else the one it reads
// (under Wine the library sets the times of files only).
std::pair<std::string, std::string> FolderTimeCells(const std::string& path) {
  // Second 7 is set and second 6 expected, since the listing shows even seconds only (7 - 7 % 2 =
  // 6).
  if (SetLocalWriteTime(path, 2001, 2, 3, 4, 5, 7)) return {"03-Feb-2001", "04:05:06"};
  static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::error_code ec;
  // Fallback path: the stored time is floored to whole seconds and formatted the way the listing
  // formats dates, for example "03-Feb-2001" and "04:05:06".
  const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(fs::path(path), ec));
  EXPECT_FALSE(ec) << path;
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(written));
  const std::tm local = *std::localtime(&t);
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d-%s-%04d", local.tm_mday, Months[local.tm_mon],
                local.tm_year + 1900);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                local.tm_sec - local.tm_sec % 2);
  return {date, time};
}

// One fixture folder per instance, holding a copy of the program and its modules.dat. Each request
// runs the copy as a fresh process with CGI variables built here.
class Site {
 public:
  // exe_ is initialised from fx_, which works only because fx_ is declared before exe_ below.
  Site() : exe_(fx_.CopyProgram("lumivane")) {}

  proctest::Fixture& fx() { return fx_; }

  // modules.dat with the given entry lines in section "lumivane".
  void Settings(const std::string& entries) {
    fx_.WriteFile("modules.dat", "[lumivane]\r\n" + entries);
  }

  // A fixture folder with its final delimiter.
  std::string Folder(const std::string& rel) const { return fx_.Path(rel) + platform::PathDelim; }

  // The LANG of the requests that follow; none when empty.
  void Lang(const std::string& lang) { lang_ = lang; }

  // A body is posted from the server's own page unless `sender` gives the
  // post's Origin and Referer variables itself.
  proctest::CgiOutput Request(const std::string& url, const std::string& pathTranslated,
                              const std::string& host = "example.test",
                              const std::string& body = "",
                              const std::optional<proctest::Env>& sender = std::nullopt) {
    // The variables every request carries. REQUEST_METHOD is POST exactly when a body is given, so
    // an empty body always means a GET.
    proctest::Env env = {{"URL", url},
                         {"PATH_TRANSLATED", pathTranslated},
                         {"HTTP_HOST", host},
                         {"REQUEST_METHOD", body.empty() ? "GET" : "POST"},
                         {"SERVER_PROTOCOL", "HTTP/1.1"}};
    // Only a post gets CONTENT_LENGTH, the byte count of the body, and the sender variables added
    // by proctest::PostedBy. Null asks for the default sender, a page of this server.
    if (!body.empty()) {
      env.emplace_back("CONTENT_LENGTH", std::to_string(body.size()));
      env = proctest::PostedBy(env, sender ? &*sender : nullptr);
    }
    // The child reads local times in the same zone as the test.
    const std::string tz = platform::GetEnvWhole("TZ");
    // TZ is passed on only when the test process has one, so the expected local dates and the
    // child's agree.
    if (!tz.empty()) env.emplace_back("TZ", tz);
    if (!lang_.empty()) env.emplace_back("LANG", lang_);
    const proctest::Result run = proctest::Run(exe_, env, body);
    // Failures are recorded but the output is still parsed and returned, so the calling test's own
    // expectations also report what came back.
    EXPECT_TRUE(run.started && !run.timedOut);
    proctest::CgiOutput out = proctest::ParseCgi(run.output);
    EXPECT_TRUE(out.wellFormed) << run.output;
    return out;
  }

 private:
  // Declaration order matters: fx_ must come before exe_ (see the constructor).
  proctest::Fixture fx_;
  std::string exe_;
  std::string lang_;
};

// Distinguishes a directory listing from a redirect, an error or the module page. Only the listing
// has a 200 status together with the "Index of" heading.
bool IsListing(const proctest::CgiOutput& out) {
  return out.status == "200 OK" && out.body.find("<h3>Index of ") != std::string::npos;
}

// Folders come before files. Within each group names sort without regard to letter case: "A"
// precedes "b", and "sub" precedes "Zed".
TEST(LumivaneListing, DirectoriesFirstThenFilesWithoutRegardToCase) {
  Site site;
  proctest::Fixture& fx = site.fx();
  fx.WriteFile("www/docs/b", "bb");
  fx.WriteFile("www/docs/A", "a");
  fx.WriteFile("www/docs/c", "ccc");
  fx.MakeDir("www/docs/sub");
  fx.MakeDir("www/docs/Zed");
  // All three files get second 9, so each row shows 14:03:08.
  for (const char* name : {"b", "A", "c"}) {
    ASSERT_TRUE(SetLocalWriteTime(fx.Path(std::string("www/docs/") + name), 2003, 7, 5, 14, 3, 9));
  }
  // Folder times are set or read before the request, since writing the files inside them could
  // change them afterwards.
  const auto sub = FolderTimeCells(fx.Path("www/docs/sub"));
  const auto zed = FolderTimeCells(fx.Path("www/docs/Zed"));
  const std::string folder = site.Folder("www/docs");

  const proctest::CgiOutput out = site.Request("/docs/", folder);
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.Header("Content-Type"), "text/html");
  const std::string octet = "application/octet-stream";
  // For "/docs/" the parent link is "/". The totals add the three file sizes, 1 + 2 + 3 = 6 bytes.
  const std::string expected =
      PageStart("Index of /docs/") + "\r\n<h3>Index of /docs/:</h3>\r\n<table>\r\n" +
      ParentRow("/") + HeaderRow +
      RowText({"drw--", "directory", "", sub.first, sub.second, "/docs/sub", "sub"}) +
      RowText({"drw--", "directory", "", zed.first, zed.second, "/docs/Zed", "Zed"}) +
      RowText({"-rw--", octet, "1 bytes", "05-Jul-2003", "14:03:08", "/docs/A", "A"}) +
      RowText({"-rw--", octet, "2 bytes", "05-Jul-2003", "14:03:08", "/docs/b", "b"}) +
      RowText({"-rw--", octet, "3 bytes", "05-Jul-2003", "14:03:08", "/docs/c", "c"}) +
      "<tr><td colspan=\"11\">&nbsp;</td></tr>\r\n"
      "<tr><td colspan=\"11\">Total: 2 dir(s), 3 file(s), 6 byte(s)</td></tr></table>" +
      PageEnd();
  EXPECT_EQ(out.body, expected);
  // Content-Length must equal the byte count of the exact expected body.
  EXPECT_EQ(out.Header("Content-Length"), std::to_string(expected.size()));
}

// Both an empty folder and a folder that does not exist produce the "No file" row instead of the
// column headers.
TEST(LumivaneListing, EmptyOrMissingFolderHasTheNoFileRow) {
  Site site;
  site.fx().MakeDir("www/empty");
  const std::string noFile = "<tr><td>No file</td></tr></table>" + PageEnd();

  const proctest::CgiOutput empty = site.Request("/empty/", site.Folder("www/empty"));
  EXPECT_EQ(empty.status, "200 OK");
  EXPECT_EQ(empty.body, PageStart("Index of /empty/") +
                            "\r\n<h3>Index of /empty/:</h3>\r\n<table>\r\n" + ParentRow("/") +
                            noFile);

  // For the root URL "/" there is no parent row, so the table starts straight with the "No file"
  // row.
  const proctest::CgiOutput root = site.Request("/", site.Folder("www/missing"));
  EXPECT_EQ(root.body,
            PageStart("Index of /") + "\r\n<h3>Index of /:</h3>\r\n<table>\r\n" + noFile);
}

// A single listing checks attribute letters, MIME types, size text and the escaping of names in
// links and texts.
TEST(LumivaneListing, AttributesTypesAndEncodedNames) {
  Site site;
  proctest::Fixture& fx = site.fx();
  fx.WriteFile("www/a b.txt", std::string(1536, 'x'));
  fx.WriteFile("www/.hidden", "");
  fx.WriteFile("www/x&y.HTML", "");
  fx.WriteFile("www/ro.json", "{}");
  fx.MakeDir("www/.cache");
  ASSERT_TRUE(SetLocalWriteTime(fx.Path("www/a b.txt"), 2003, 7, 5, 14, 3, 9));
  const fs::path readOnly = fs::path(fx.Path("www/ro.json"));
  // Removing every write permission should make the entry show "-r---" instead of "-rw--".
  fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  // The URL has no final "/", yet the expected links read "/docs/name": a "/" is put between the
  // URL and each name.
  const proctest::CgiOutput out = site.Request("/docs", site.Folder("www"));
  // Owner write is restored straight after the request, before any check runs.
  fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::add);

  const std::string& body = out.body;
  // 1536 bytes show as "1.50 Kb" (1536 / 1024 = 1.5). The blank in the name becomes "%20" in the
  // link but stays a blank in the text.
  EXPECT_NE(body.find(RowText({"-rw--", "text/plain", "1.50 Kb", "05-Jul-2003", "14:03:08",
                               "/docs/a%20b.txt", "a b.txt"})),
            std::string::npos)
      << body;
  // Names starting with "." carry "h" as the last attribute letter, for files and folders alike.
  EXPECT_NE(body.find("<td class=\"direntry\">-rw-h</td>"), std::string::npos);
  EXPECT_NE(body.find("<td class=\"direntry\">drw-h</td>"), std::string::npos);
  EXPECT_NE(body.find("<a href=\"/docs/.cache\">.cache</a>"), std::string::npos);
  EXPECT_NE(body.find("<a href=\"/docs/.hidden\">.hidden</a>"), std::string::npos);
  EXPECT_NE(body.find("<td class=\"direntry\">-r---</td><td class=\"direntry\" width=\"20\"></td>"
                      "<td class=\"dirtype\">application/json</td>"),
            std::string::npos);
  // The upper-case ".HTML" extension still maps to text/html.
  EXPECT_NE(body.find("<td class=\"dirtype\">text/html</td>"), std::string::npos);
  // "&" is percent-encoded in the href and written as an entity in the visible text.
  EXPECT_NE(body.find("<a href=\"/docs/x%26y.HTML\">x&amp;y.HTML</a>"), std::string::npos);
  // Totals: 1536 + 0 + 0 + 2 = 1538 bytes over four files; the one folder is ".cache".
  EXPECT_NE(body.find("Total: 1 dir(s), 4 file(s), 1538 byte(s)</td></tr></table>"),
            std::string::npos);
}

// On POSIX file names are UTF-8: the page says so and shows them as they
// are; a name that is not valid UTF-8 still gets a page that is.
TEST(LumivaneListing, Utf8NamesShowAsTheyAreAndLinkToTheirBytes) {
  // The whole test depends on file names being UTF-8 text on this platform.
  if (!platform::TextIsUtf8) GTEST_SKIP() << "the system's text is ANSI";
  Site site;
  proctest::Fixture& fx = site.fx();
  fx.WriteFile("www/caf\xC3\xA9.txt", "x");
  fx.WriteFile("www/\xE6\x97\xA5\xE6\x9C\xAC.data", "xy");
  // The 0xFF byte is not valid UTF-8. The link keeps it as "%FF", while the visible text shows
  // &#65533; in its place.
  fx.WriteFile("www/bad\xFF name.txt", "");
  fx.MakeDir("www/\xC3\x9C" "ber");

  const proctest::CgiOutput out = site.Request("/intl/", site.Folder("www"));
  const std::string& body = out.body;
  EXPECT_NE(body.find(" <head>\r\n  <meta http-equiv=\"Content-Type\" "
                      "content=\"text/html; charset=utf-8\">\r\n"),
            std::string::npos)
      << body;
  EXPECT_EQ(body.find("iso-8859-1"), std::string::npos);
  EXPECT_NE(body.find("<a href=\"/intl/caf%C3%A9.txt\">caf\xC3\xA9.txt</a>"), std::string::npos);
  EXPECT_NE(body.find("<a href=\"/intl/%E6%97%A5%E6%9C%AC.data\">\xE6\x97\xA5\xE6\x9C\xAC.data</a>"),
            std::string::npos);
  EXPECT_NE(body.find("<a href=\"/intl/bad%FF%20name.txt\">bad&#65533; name.txt</a>"),
            std::string::npos);
  EXPECT_NE(body.find("<a href=\"/intl/%C3%9Cber\">\xC3\x9C" "ber</a>"), std::string::npos);
  EXPECT_EQ(body.find('\xFF'), std::string::npos);  // the invalid byte is in no text
  // No "&Atilde;" entity may appear: multi-byte UTF-8 names must be shown as they are, not escaped
  // byte by byte as single characters.
  EXPECT_EQ(body.find("&Atilde;"), std::string::npos);
  // Sizes 1 + 2 + 0 = 3 bytes. The folder counts as a directory, not a file.
  EXPECT_NE(body.find("Total: 1 dir(s), 3 file(s), 3 byte(s)"), std::string::npos);
}

// Years far before and after the present must each show their own calendar date in the cells.
TEST(LumivaneListing, DatesOutsideThePackedYearsKeepTheirTrueDate) {
  Site site;
  proctest::Fixture& fx = site.fx();
  fx.WriteFile("www/old", "");
  fx.WriteFile("www/late", "");
  fx.WriteFile("www/far", "");
  ASSERT_TRUE(SetLocalWriteTime(fx.Path("www/old"), 1975, 3, 4, 5, 6, 7));
  ASSERT_TRUE(SetLocalWriteTime(fx.Path("www/late"), 2044, 1, 2, 3, 4, 5));
  // Not every file system holds a time after 2106.
  const bool farKept = SetLocalWriteTime(fx.Path("www/far"), 2150, 12, 31, 23, 59, 59);

  const std::string body = site.Request("/", site.Folder("www")).body;
  const auto cells = [](const char* date, const char* time) {
    return std::string("<td class=\"direntry\">") + date +
           "</td><td class=\"direntry\" width=\"8\"></td><td class=\"direntry\">" + time + "</td>";
  };
  // Each expected time has its odd second lowered by one: 07 becomes 06, 05 becomes 04, 59 becomes
  // 58.
  EXPECT_NE(body.find(cells("04-Mar-1975", "05:06:06")), std::string::npos) << body;
  EXPECT_NE(body.find(cells("02-Jan-2044", "03:04:04")), std::string::npos);
  // The 2150 date is checked only where the file system kept it, as reported by SetLocalWriteTime.
  if (farKept) {
    EXPECT_NE(body.find(cells("31-Dec-2150", "23:59:58")), std::string::npos);
  }
}

// The size is 4294967296 bytes, one more than a 32-bit count holds; the program must neither wrap
// nor truncate it.
TEST(LumivaneListing, FileOf4GiBCountsWhole) {
  Site site;
  site.fx().WriteFile("www/one", "1");
  site.fx().WriteFile("www/big", "");
  std::error_code ec;
  // resize_file needs room for the new length on some file systems. Where it fails the test is
  // skipped, not failed.
  fs::resize_file(fs::path(site.fx().Path("www/big")), 4294967296ULL, ec);
  if (ec) GTEST_SKIP() << "cannot make a 4 GiB file here: " << ec.message();

  const std::string body = site.Request("/", site.Folder("www")).body;
  // 4294967296 bytes are 4096 Mb, shown with "." as the thousands mark. The total adds the 1-byte
  // file: 4294967297.
  EXPECT_NE(body.find("<td class=\"direntry\" align=\"right\">4.096.00 Mb</td>"), std::string::npos);
  EXPECT_NE(body.find("Total: 0 dir(s), 2 file(s), 4294967297 byte(s)"), std::string::npos);
}

// Quotes and angle brackets in the URL must reach the title and every link as entities, never as
// markup.
TEST(LumivaneListing, RequestUrlIsEscapedInTitleAndLinks) {
  Site site;
  site.fx().WriteFile("www/f.txt", "");
  const std::string url = "/d\"><script>alert(1)</script>/";
  const proctest::CgiOutput out = site.Request(url, site.Folder("www"));
  EXPECT_EQ(out.body.find("<script>"), std::string::npos) << out.body;
  const std::string escaped = "/d&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;/";
  EXPECT_NE(out.body.find("  <title>Index of " + escaped + "</title>\r\n"), std::string::npos);
  // The parent link drops the final "/" and everything after the "/" before it. Here that "/" sits
  // inside "</script>", so the parent is "/d\"><script>alert(1)<" escaped.
  EXPECT_NE(out.body.find("<a href=\"/d&quot;&gt;&lt;script&gt;alert(1)&lt;\">"),
            std::string::npos);
  EXPECT_NE(out.body.find("<a href=\"" + escaped + "f.txt\">f.txt</a>"), std::string::npos);
}

// An empty URL lists the folder with an empty title path and no parent row. Entry links still
// start with "/".
TEST(LumivaneListing, EmptyUrl) {
  Site site;
  site.fx().WriteFile("www/f.txt", "");
  const proctest::CgiOutput out = site.Request("", site.Folder("www"));
  EXPECT_EQ(out.body.substr(0, PageStart("Index of ").size()), PageStart("Index of "));
  // The header row follows "<table>" directly, which shows that no parent row was written.
  EXPECT_NE(out.body.find("\r\n<h3>Index of :</h3>\r\n<table>\r\n<tr><td class=\"dirheader\">"),
            std::string::npos);
  EXPECT_NE(out.body.find("<a href=\"/f.txt\">f.txt</a>"), std::string::npos);
}

// On Windows no name holds "\" or ":", so either ends a folder of the URL;
// on POSIX both are characters of a name and only "/" does.
TEST(LumivaneListing, ParentLinkOfNamesWithBackslashOrColon) {
  // Each URL paired with its expected parent link on Windows and on POSIX.
  const struct {
    const char* url;
    const char* windows;
    const char* posix;
  } cases[] = {
      {"/a:b/", "/a", "/"},
      {"/c\\d/", "/c", "/"},
      {"/x:y/inner/", "/x:y", "/x:y"},
      {"/c\\d/inner", "/c/d", "/c\\d"},
  };
  Site site;
  site.fx().WriteFile("www/f.txt", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string body = site.Request(c.url, site.Folder("www")).body;
    // On Windows a "\" in the kept part of the parent link comes out as "/", as the "/c\\d/inner"
    // case expects "/c/d".
    EXPECT_NE(body.find("<table>\r\n" + ParentRow(proctest::kWindows ? c.windows : c.posix) +
                        "<tr><td class=\"dirheader\">"),
              std::string::npos)
        << body;
  }
}

// PATH_TRANSLATED decides which folder is listed and searched for index documents: with a final
// delimiter it is the named folder itself.
TEST(LumivaneRequest, PathTranslatedWithAndWithoutFinalDelimiter) {
  Site site;
  proctest::Fixture& fx = site.fx();
  fx.WriteFile("www/outer.txt", "");
  fx.WriteFile("www/docs/inner.txt", "");

  const proctest::CgiOutput inner = site.Request("/docs/", site.Folder("www/docs"));
  EXPECT_NE(inner.body.find(">inner.txt</a>"), std::string::npos);
  EXPECT_EQ(inner.body.find(">outer.txt</a>"), std::string::npos);

  // Without the final delimiter the path names its parent folder.
  const proctest::CgiOutput outer = site.Request("/docs/", fx.Path("www/docs"));
  // Here the parent folder "www" is listed, so "docs" appears as one of its entries.
  EXPECT_NE(outer.body.find(">outer.txt</a>"), std::string::npos);
  EXPECT_NE(outer.body.find(">docs</a>"), std::string::npos);
  EXPECT_EQ(outer.body.find(">inner.txt</a>"), std::string::npos);

  // The index search looks in the same folder.
  site.Settings("Indexes=index.html\r\n");
  fx.WriteFile("www/index.html", "");
  // index.html exists in www but not in www/docs, so the path with a final delimiter gets the
  // listing, while the one without finds the index and redirects.
  EXPECT_TRUE(IsListing(site.Request("/docs/", site.Folder("www/docs"))));
  const proctest::CgiOutput redirect = site.Request("/docs/", fx.Path("www/docs"));
  EXPECT_EQ(redirect.status, "302 Moved Temporarily");
  EXPECT_EQ(redirect.Header("Location"), "http://example.test/docs/index.html");
}

TEST(LumivaneRequest, IndexSearch) {
  const struct {
    const char* what;
    const char* settings;  // entry lines of section "lumivane"
    std::vector<std::string> files, folders;
    const char* target;  // the document redirected to, or "" for the listing
  } cases[] = {
      {"second name", "Indexes=index.html;default.htm\r\n", {"default.htm"}, {}, "default.htm"},
      {"first name first", "Indexes=index.html;default.htm\r\n", {"default.htm", "index.html"},
       {}, "index.html"},
      {"blank after ;", "Indexes=index.html; default.htm\r\n", {"default.htm"}, {}, ""},
      {"blank in a name", "Indexes=my page.htm\r\n", {"my page.htm"}, {}, "my page.htm"},
      {"empty value", "Indexes=\r\n", {"index.html"}, {}, ""},
      {"absent key", "Other=1\r\n", {"index.html"}, {}, ""},
      {"separators only", "Indexes=;;;\r\n", {"index.html"}, {}, ""},
      {"empty names skipped", "Indexes=;;index.html;\r\n", {"index.html"}, {}, "index.html"},
      {"folder named like an index", "Indexes=index.html\r\n", {}, {"index.html"}, ""},
      {"folder skipped", "Indexes=index.html;default.htm\r\n", {"default.htm"}, {"index.html"},
       "default.htm"},
  };
  // Each case gets a fresh Site so that files, folders and settings from earlier cases cannot
  // affect it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    site.Settings(c.settings);
    for (const std::string& f : c.files) site.fx().WriteFile("www/" + f, "x");
    for (const std::string& d : c.folders) site.fx().MakeDir("www/" + d);
    const proctest::CgiOutput out = site.Request("/docs/", site.Folder("www"));
    // An empty target means the listing is expected; otherwise a redirect to "/docs/" followed by
    // that name is expected.
    if (*c.target == '\0') {
      EXPECT_TRUE(IsListing(out)) << out.status;
    } else {
      EXPECT_EQ(out.status, "302 Moved Temporarily");
      EXPECT_EQ(out.Header("Location"), std::string("http://example.test/docs/") + c.target);
    }
  }
}

TEST(LumivaneRequest, EnabledAlways) {
  const struct {
    const char* entry;
    bool listing;
  } cases[] = {{"EnabledAlways=1\r\n", true},   {"EnabledAlways=0\r\n", false},
               {"", false},                     {"EnabledAlways=abc\r\n", false},
               {"EnabledAlways=0x10\r\n", true}};
  // An index.html exists in every case. Only the values "1" and "0x10" give the listing; "0",
  // "abc" or a missing entry give the redirect to the index.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Site site;
    site.Settings(std::string("Indexes=index.html\r\n") + c.entry);
    site.fx().WriteFile("www/index.html", "x");
    const proctest::CgiOutput out = site.Request("/", site.Folder("www"));
    if (c.listing) {
      EXPECT_TRUE(IsListing(out));
      EXPECT_NE(out.body.find("<a href=\"/index.html\">index.html</a>"), std::string::npos);
    } else {
      EXPECT_EQ(out.status, "302 Moved Temporarily");
      EXPECT_EQ(out.Header("Location"), "http://example.test/index.html");
    }
  }
}

TEST(LumivaneRequest, RedirectTargets) {
  const struct {
    const char* url;
    const char* host;
    const char* target;
  } cases[] = {
      {"/docs", "example.test", "http://example.test/docs/index.html"},
      {"/docs/", "example.test", "http://example.test/docs/index.html"},
      {"", "example.test", "http://example.test/index.html"},
      {"/docs", "", "http:///docs/index.html"},
  };
  // One Site is shared by all cases, since none of these requests changes the fixture.
  Site site;
  site.Settings("Indexes=index.html\r\n");
  site.fx().WriteFile("www/index.html", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const proctest::CgiOutput out = site.Request(c.url, site.Folder("www"), c.host);
    EXPECT_EQ(out.status, "302 Moved Temporarily");
    EXPECT_EQ(out.Header("Location"), c.target);
    EXPECT_EQ(out.Header("Content-Type"), "text/html");
    EXPECT_NE(out.body.find("here</a>"), std::string::npos);
  }
}

TEST(LumivaneAdmin, DescriptionPageAndSettingsPost) {
  Site site;
  site.Settings("Indexes=index.html\r\n");
  // The module page names the full path of modules.dat, built here from the fixture root and its
  // delimiter.
  const std::string lines56 =
      "<p>By default, module display directory listing always while directory requested.  \r\n"
      "To change this behaviour, open file " +
      site.Folder("") + "modules.dat and set entry \"EnabledAlways=0\".</p>\r\n";

  // The URL "/$lumivane" with this exact spelling requests the module's own page instead of a
  // listing.
  const proctest::CgiOutput page = site.Request("/$lumivane", site.Folder("www"));
  EXPECT_EQ(page.status, "200 OK");
  const std::string start = PageStart("lumivane") +
                            "<h2>Module lumivane</h2>\r\n<hr>\r\n"
                            "<p class=\"bold\">Module lumivane search for index documents in "
                            "requested directory and provides directory listing</p>\r\n" +
                            lines56 + "<p class=\"bold\">Module entries</p>\r\n";
  EXPECT_EQ(page.body.substr(0, start.size()), start);
  EXPECT_NE(page.body.find("<form action=\"/$lumivane\" method=\"post\">"), std::string::npos);
  EXPECT_NE(page.body.find("index.html"), std::string::npos);
  const std::string end = PageEnd();
  EXPECT_EQ(page.body.substr(page.body.size() - end.size()), end);
  // A GET of the page leaves modules.dat byte for byte unchanged.
  EXPECT_EQ(site.fx().ReadFile("modules.dat"), "[lumivane]\r\nIndexes=index.html\r\n");

  const proctest::CgiOutput posted = site.Request("/$lumivane", site.Folder("www"), "example.test",
                                                  "Indexes=home.htm&EnabledAlways=1");
  EXPECT_EQ(posted.status, "200 OK");
  // A post rewrites the section with the posted fields in their posted order, followed by a blank
  // line.
  EXPECT_EQ(site.fx().ReadFile("modules.dat"),
            "[lumivane]\r\nIndexes=home.htm\r\nEnabledAlways=1\r\n\r\n");
  EXPECT_NE(posted.body.find("home.htm"), std::string::npos);
  // The page answered to the post shows the new value only, so it reflects the file as rewritten.
  EXPECT_EQ(posted.body.find("index.html"), std::string::npos);
}

// `fields` fields "Indexes=x", "&" between them, and blanks in the last
// value up to `size` bytes.
std::string PostOf(std::size_t fields, std::size_t size) {
  // Worked examples: PostOf(2, 0) is "Indexes=x&Indexes=x" (19 bytes), and PostOf(1, 12) is
  // "Indexes=x+++".
  std::string body;
  for (std::size_t i = 0; i < fields; ++i) body += i == 0 ? "Indexes=x" : "&Indexes=x";
  // Padding uses "+", which form encoding decodes to a blank, so the padded value is "x" followed
  // by blanks. A size below the fields' length adds nothing.
  body.resize(std::max(size, body.size()), '+');
  return body;
}

TEST(LumivaneAdmin, SettingsPostFromAnotherPageChangesNothing) {
  Site site;
  site.Settings("Indexes=index.html\r\n");
  // Every sender here fails the same-page check: no Origin or Referer at all, a foreign origin,
  // this host on another port, and a Referer whose host is foreign even though its path mentions
  // this host.
  const proctest::Env senders[] = {
      {},  // neither Origin nor Referer
      {{"HTTP_ORIGIN", "http://evil.test"}},
      {{"HTTP_ORIGIN", "http://example.test:8080"}},
      {{"HTTP_REFERER", "http://evil.test/example.test"}},
  };
  // A post past the limits is refused for its sender all the same, before
  // its size or its fields count.
  const std::string bodies[] = {"Indexes=evil.htm", PostOf(1, MaxAdminPostSize + 1),
                                PostOf(MaxAdminPostFields + 1, 0)};
  // Every sender with every body must give 403 and leave modules.dat as written above.
  for (const proctest::Env& sender : senders) {
    for (const std::string& body : bodies) {
      const proctest::CgiOutput out =
          site.Request("/$lumivane", site.Folder("www"), "example.test", body, sender);
      EXPECT_EQ(out.status, "403 Forbidden");
      EXPECT_NE(out.body.find("<h2>Error 403: Forbidden: the form was not posted from this server</h2>"),
                std::string::npos);
      EXPECT_EQ(site.fx().ReadFile("modules.dat"), "[lumivane]\r\nIndexes=index.html\r\n");
    }
  }
  // A plain request of the page is no post and still answers, and so is a
  // body without any field.
  EXPECT_EQ(site.Request("/$lumivane", site.Folder("www")).status, "200 OK");
  // A body of "&&" has no fields, so it is not handled as a settings post even when the Origin is
  // foreign.
  EXPECT_EQ(site.Request("/$lumivane", site.Folder("www"), "example.test", "&&", senders[1]).status,
            "200 OK");
  EXPECT_EQ(site.fx().ReadFile("modules.dat"), "[lumivane]\r\nIndexes=index.html\r\n");
  // The page's own form, its Referer naming this server, is carried out.
  site.Request("/$lumivane", site.Folder("www"), "example.test", "Indexes=home.htm",
               proctest::Env{{"HTTP_REFERER", "http://example.test/$lumivane"}});
  // Only the accepted post rewrites the file, adding the trailing blank line a written section
  // has.
  EXPECT_EQ(site.fx().ReadFile("modules.dat"), "[lumivane]\r\nIndexes=home.htm\r\n\r\n");
}

// MaxAdminPostSize and MaxAdminPostFields come from admin_post.h. The test sits one unit past each
// limit and exactly at each.
TEST(LumivaneAdmin, SettingsPostWithinTheLimitsIsWrittenAndOnePastThemChangesNothing) {
  Site site;
  const std::string before = "[lumivane]\r\nIndexes=index.html\r\n";
  site.Settings("Indexes=index.html\r\n");
  const std::string tooLarge =
      "<h2>Error 413: Form too large: a post here may hold at most " + std::to_string(MaxAdminPostSize) +
      " bytes and " + std::to_string(MaxAdminPostFields) + " fields</h2>";
  // One byte over the size limit, or one field over the field limit, each give 413 and leave the
  // file untouched.
  for (const std::string& body : {PostOf(1, MaxAdminPostSize + 1), PostOf(MaxAdminPostFields + 1, 0)}) {
    const proctest::CgiOutput out = site.Request("/$lumivane", site.Folder("www"), "example.test", body);
    EXPECT_EQ(out.status, "413 Client Error");
    EXPECT_NE(out.body.find(tooLarge), std::string::npos) << out.body.substr(0, 2000);
    EXPECT_EQ(site.fx().ReadFile("modules.dat"), before);
  }
  // At the limits, and the fields counted as a browser's parts are: the
  // empty parts between "&&" are none.
  const std::string allowed[] = {PostOf(1, MaxAdminPostSize), PostOf(MaxAdminPostFields, 0),
                                 PostOf(MaxAdminPostFields, 0) + "&&&"};
  for (const std::string& body : allowed) {
    // Settings are reset before each body because each accepted post rewrites modules.dat.
    site.Settings("Indexes=index.html\r\n");
    const proctest::CgiOutput out = site.Request("/$lumivane", site.Folder("www"), "example.test", body);
    EXPECT_EQ(out.status, "200 OK");
    // Only the size-limit body has padding: "x" plus MaxAdminPostSize - 9 blanks, where 9 is the
    // length of "Indexes=x". The repeated Indexes fields of the field-limit bodies all come out as
    // the single line "Indexes=x".
    const std::string value =
        body.size() == MaxAdminPostSize ? "x" + std::string(MaxAdminPostSize - 9, ' ') : "x";
    EXPECT_EQ(site.fx().ReadFile("modules.dat"), "[lumivane]\r\nIndexes=" + value + "\r\n\r\n");
  }
}

#ifndef _WIN32
// The link texts of the listed entries, in page order.
std::vector<std::string> ListedNames(const std::string& body) {
  // Collects the text of each anchor in a "direntry" cell. The parent row uses class "dirtitle",
  // so it is not collected.
  std::vector<std::string> names;
  const std::string cell = "<td class=\"direntry\"><a href=\"";
  for (std::size_t pos = body.find(cell); pos != std::string::npos; pos = body.find(cell, pos)) {
    // The link text starts just past the '">' that closes the href. The search resumes at "</a>",
    // after that text.
    const std::size_t text = body.find("\">", pos + cell.size()) + 2;
    pos = body.find("</a>", text);
    names.push_back(body.substr(text, pos - text));
  }
  return names;
}

// The program is linked statically; the locale that LANG names must reach
// its sizes and its order all the same. The Kb text is the same in every
// locale: its "," become ".".
TEST(LumivaneLocale, SizesAndOrderFollowLang) {
  using Names = std::vector<std::string>;
  // The listed size of 1023 bytes uses the grouping mark of the locale. The order lists compare
  // en_US collation with the byte order of the C locale.
  const struct {
    const char* lang;
    const char* bytes;  // a file of 1023 bytes
    Names order;        // empty: not checked
  } cases[] = {
      {"de_DE.UTF-8", "1.023 bytes", {}},
      {"en_US.UTF-8", "1,023 bytes",
       {"10", "9", "a", "\xC3\x84", "B", "\xC3\xA9", "_x", "Z-1", "z1"}},
      {"C", "1,023 bytes", {"10", "9", "_x", "a", "B", "Z-1", "z1", "\xC3\x84", "\xC3\xA9"}},
  };
  for (const auto& c : cases) {
    // The test is skipped as a whole if any of the three locales is not installed, so every case
    // always runs together.
    if (!proctest::LocaleInstalled(c.lang)) GTEST_SKIP() << c.lang << " is not generated here";
  }
  Site site;
  proctest::Fixture& fx = site.fx();
  // 1023 bytes stay in bytes. 2560 bytes show as 2.50 Kb. 1048575 bytes show as "1.024.00 Kb",
  // since 1048575 / 1024 rounds to 1024.00.
  fx.WriteFile("www/sizes/small", std::string(1023, 'x'));
  fx.WriteFile("www/sizes/some", std::string(2560, 'x'));
  fx.WriteFile("www/sizes/most", std::string(1048575, 'x'));
  for (const char* name : {"10", "9", "a", "B", "Z-1", "z1", "_x", "\xC3\x84", "\xC3\xA9"}) {
    fx.WriteFile(std::string("www/order/") + name, "");
  }
  const auto sizeCell = [](const std::string& size) {
    return "<td class=\"direntry\" align=\"right\">" + size + "</td>";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    site.Lang(c.lang);
    const std::string sizes = site.Request("/sizes/", site.Folder("www/sizes")).body;
    EXPECT_NE(sizes.find(sizeCell(c.bytes)), std::string::npos) << sizes;
    EXPECT_NE(sizes.find(sizeCell("2.50 Kb")), std::string::npos);
    EXPECT_NE(sizes.find(sizeCell("1.024.00 Kb")), std::string::npos);
    if (!c.order.empty()) {
      // Order is checked on a separate folder of empty files, so sizes play no part in it.
      EXPECT_EQ(ListedNames(site.Request("/order/", site.Folder("www/order")).body), c.order);
    }
  }
}

// On POSIX a backslash is an ordinary character of a name, not a folder delimiter.
TEST(LumivaneRequest, BackslashesInThePathAreCharactersOfNames) {
  Site site;
  proctest::Fixture& fx = site.fx();
  fx.WriteFile("www/inside.txt", "");
  fx.WriteFile("outside/secret.txt", "");
  // The server checked "/\\..\\outside\\" as one name inside the site: it
  // must not climb out of it.
  const proctest::CgiOutput out =
      site.Request("/%5C..%5Coutside%5C", fx.Path("www") + "/\\..\\outside\\");
  EXPECT_TRUE(IsListing(out));
  EXPECT_EQ(out.body.find("secret.txt"), std::string::npos);
  EXPECT_NE(out.body.find(">inside.txt</a>"), std::string::npos);
}
#endif

// Only the exact URL "/$lumivane" reaches the module page. Other letter cases and a trailing "/"
// or query are listed as directories, and the posted body is ignored.
TEST(LumivaneAdmin, OtherLetterCaseOrATailIsADirectoryRequest) {
  Site site;
  site.Settings("Indexes=index.html\r\n");
  for (const char* url : {"/$Lumivane", "/$LUMIVANE", "/$lumivane/", "/$lumivane?x=1"}) {
    SCOPED_TRACE(url);
    const proctest::CgiOutput out =
        site.Request(url, site.Folder("www"), "example.test", "Indexes=changed");
    EXPECT_TRUE(IsListing(out));
    EXPECT_NE(out.body.find(std::string("  <title>Index of ") + url + "</title>"),
              std::string::npos);
    // modules.dat must still hold its original entry after every one of these posts.
    EXPECT_EQ(site.fx().ReadFile("modules.dat"), "[lumivane]\r\nIndexes=index.html\r\n");
  }
}

}  // namespace
