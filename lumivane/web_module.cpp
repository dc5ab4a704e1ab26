/*
 * Serves a directory request either as a redirect to its index document or as an "Index of" page,
 * and serves the module's settings page at a fixed admin URL. The action first stores DirPath,
 * HostURL and FullURL for the current request, then reads the module settings to choose between
 * the redirect and the listing. BuildListingPage splits the search results into directories and
 * files, sorts each list through pointers and appends every row straight into one page string
 * through AppendEntryRow. AppendEntryRow looks types up in MimeTable, so WebModuleCreate must run
 * before any listing is built.
 */
#include "web_module.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "cgi/http_app.h"
#include "cgi/sysutils.h"
#include "common/module_settings.h"
#include "common/page_frame.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "str_tools.h"

namespace {

// The module's name is fixed, whatever the executable is called.
const std::string Section = "lumivane";
// Compared with the whole request URL, so only this exact path, with nothing after it, reaches the
// settings page.
const std::string AdminURL = "/$lumivane";

// Eleven columns, as in AppendEntryRow: the date heading spans three because each row puts the
// date, a spacer and the time in separate cells.
const char* const HeaderRow =
    "<tr><td class=\"dirheader\">Attributes</td>"
    "<td class=\"dirheader\" width=\"20\"></td>"
    "<td class=\"dirheader\">Type</td>"
    "<td class=\"dirheader\" width=\"20\"></td>"
    "<td class=\"dirheader\" align=\"right\">Size</td>"
    "<td class=\"dirheader\" width=\"20\"></td>"
    "<td class=\"dirheader\" colspan=\"3\">Last modified</td>"
    "<td class=\"dirheader\" width=\"20\"></td>"
    "<td class=\"dirheader\">Name</a></td></tr>";

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

const std::string DirectoryType = "directory";

// Takes the name over: each found entry goes into one list at most.
THttpDirEntry MakeEntry(platform::DirEntry& found) {
  THttpDirEntry entry;
  entry.Name = std::move(found.name);
  entry.Size = static_cast<std::int64_t>(found.size);
  const platform::LocalTime& t = found.lastWrite;
  // A FAT time word counts seconds in steps of two. A time outside the
  // packed years 1980..2107 keeps its true date, with the same two-second
  // steps.
  entry.Year = t.year;
  entry.Month = t.month;
  entry.Day = t.day;
  entry.Hour = t.hour;
  entry.Minute = t.minute;
  // Rounds down to an even second, so 37 becomes 36.
  entry.Second = t.second - t.second % 2;
  entry.IsVolume = (found.attributes & platform::faVolumeID) != 0;
  entry.IsDirectory = (found.attributes & platform::faDirectory) != 0;
  entry.IsReadOnly = (found.attributes & platform::faReadOnly) != 0;
  entry.IsSystem = (found.attributes & platform::faSysFile) != 0;
  entry.IsHidden = (found.attributes & platform::faHidden) != 0;
  return entry;
}

// The entries in name order, without regard to case, by the user's
// collation; names that collate alike keep the order of the search. Pointers
// are sorted rather than the entries themselves, which are large to move.
std::vector<const THttpDirEntry*> SortedByName(const std::vector<THttpDirEntry>& entries) {
  // The pointers point into `entries`, so the caller must not add to or remove from that vector
  // while the order is in use.
  std::vector<const THttpDirEntry*> order;
  order.reserve(entries.size());
  for (const THttpDirEntry& entry : entries) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(), [](const THttpDirEntry* a, const THttpDirEntry* b) {
    return platform::CompareTextLocale(a->Name, b->Name) < 0;
  });
  return order;
}

// Appends `value` in at least `width` digits, zero-padded ("%2.2d", "%4.4d").
void AppendNumber(std::string& out, int value, std::size_t width) {
  // A negative value gets its sign before the padding, so -5 at width 2 gives "-05".
  if (value < 0) {
    out += '-';
    value = -value;
  }
  // Written from the end of a buffer and appended at once.
  char digits[16];
  char* const end = digits + sizeof digits;
  char* first = end;
  // The do-while writes at least one digit, so 0 at width 2 gives "00"; a value longer than the
  // width is kept whole, so 12345 at width 4 stays "12345".
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  const std::size_t n = static_cast<std::size_t>(end - first);
  if (n < width) out.append(width - n, '0');
  out.append(first, n);
}

}  // namespace

// The table lives as long as the module and serves every request, so the machine's registered
// types are read at most once in that time.
void TWebModule1::WebModuleCreate() { MimeTable = std::make_unique<TMimeTable>(); }

void TWebModule1::WebModuleDestroy() { MimeTable.reset(); }

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) {
  const std::string url = request.URL();
  if (url == AdminURL) {
    SendSettingsPage(Section, request, response, AddListingDescriptionPage);
    return;
  }

  const std::string pathTranslated = request.PathTranslated();
  const std::size_t cut = platform::LastDelimiterPos(pathTranslated);
  // DirPath keeps its trailing delimiter: "/srv/docs/" stays whole and "/srv/docs/x" becomes
  // "/srv/docs/". A path with no delimiter gives an empty DirPath.
  DirPath = cut == std::string::npos ? std::string() : pathTranslated.substr(0, cut + 1);
  HostURL = "http://" + request.Host();
  FullURL = HostURL + url;

  const TIniFile settings(ModulesDatPath());
  const std::string index = FindIndexDocument(DirPath, settings);
  // The listing is sent when no configured index document exists in the folder, or always when
  // EnabledAlways is set; otherwise the client is redirected.
  if (index.empty() || ReadModuleBool(settings, Section, "EnabledAlways")) {
    TStringList footer;
    AddPageFooter(footer);
    // The listing ends in "</table>" without a line break: the footer's
    // first line continues it.
    response.SetContent(BuildListingPage(DirPath, url) + footer.Text());
    return;
  }
  std::string target = FullURL;
  // Exactly one "/" then separates the folder from the index name: a FullURL ending in "/docs"
  // with the index "index.html" ends in "/docs/index.html".
  if (target.empty() || target.back() != '/') target += '/';
  response.SendRedirect(target + index);
}

std::string FindIndexDocument(const std::string& dir, const TIniFile& settings) {
  std::string folder = dir;
  // A delimiter is added only when it is missing, so a DirPath from the action, which already ends
  // in one, is used as it is.
  if (!folder.empty() && folder.back() != platform::PathDelim) folder += platform::PathDelim;
  TStringList names;
  // Indexes is a ";" list, tried in its own order; empty items, such as the middle one in "a;;b",
  // are skipped.
  names.SetText(ReplaceAll(ReadModuleString(settings, Section, "Indexes"), ";", "\n"));
  for (const std::string& name : names) {
    if (!name.empty() && platform::FileExists(folder + name)) return name;
  }
  return "";
}

void AddListingDescriptionPage(TStringList& lines, const TIniFile& settings) {
  AddPageHeader(lines, Section);
  lines.Add("<h2>Module lumivane</h2>");
  lines.Add("<hr>");
  lines.Add(
      "<p class=\"bold\">Module lumivane search for index documents in requested directory and "
      "provides directory listing</p>");
  lines.Add("<p>By default, module display directory listing always while directory requested.  ");
  lines.Add("To change this behaviour, open file " + EscapeHtmlText(ExeFolder()) +
            "modules.dat and set entry \"EnabledAlways=0\".</p>");
  AddModuleEntriesForm(settings, Section, lines);
  AddPageFooter(lines);
}

std::string ParentLink(const std::string& url) {
  // The site root has no parent, so it gets no "[Parent Directory]" row.
  if (url == "/") return "";
  std::string trimmed = url;
  // For example, "/a/b/" is trimmed to "/a/b", cut after its last delimiter to "/a/" and returned
  // as "/a". "/a" gives "/", which keeps its slash.
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t last = trimmed.find_last_of(platform::UrlDelimiters);
  std::string parent = last == std::string::npos ? std::string() : trimmed.substr(0, last + 1);
  // A "\" delimits only where it is the path delimiter; elsewhere it belongs
  // to a name.
  if constexpr (platform::PathDelim == '\\') parent = BackslashToSlash(parent);
  if (!parent.empty() && parent != "/") parent.pop_back();
  return parent;
}

std::string LinkPrefix(const std::string& url) {
  std::string prefix = EscapeHtmlText(url);
  // "/docs" gives "/docs/", while "/docs/" is used as it is.
  if (url.empty() || url.back() != '/') prefix += '/';
  return prefix;
}

void TWebModule1::AppendEntryRow(std::string& out, const THttpDirEntry& entry,
                                 const std::string& linkPrefix) const {
  if (entry.IsVolume || IsDotName(entry.Name)) return;

  // The positions are type, read, write, system and hidden. Read-only clears the write flag, so a
  // read-only hidden file gives "-r--h".
  char attributes[] = "-rw--";
  if (entry.IsDirectory) attributes[0] = 'd';
  if (entry.IsReadOnly) attributes[2] = '-';
  if (entry.IsSystem) attributes[3] = 's';
  if (entry.IsHidden) attributes[4] = 'h';

  // A month outside 1..12 prints as empty text between the dashes and is never used to index
  // MonthNames.
  const char* month = entry.Month >= 1 && entry.Month <= 12 ? MonthNames[entry.Month] : "";
  out += "<td class=\"direntry\">";
  out += attributes;
  out += "</td><td class=\"direntry\" width=\"20\"></td><td class=\"dirtype\">";
  // Only files are looked up, and the first extension missing from the built-in list can make the
  // table read the machine's registered types.
  out += entry.IsDirectory ? DirectoryType : MimeTable->GetFileMIMEType(entry.Name);
  out += "</td><td class=\"direntry\" width=\"20\"></td><td class=\"direntry\" align=\"right\">";
  if (!entry.IsDirectory) out += FormatSize(entry.Size);
  out += "</td><td class=\"direntry\" width=\"20\"></td><td class=\"direntry\">";
  // Day, hour, minute and second print in two digits, so 9 prints as "09"; the year prints in
  // four.
  AppendNumber(out, entry.Day, 2);  // dd-Mon-yyyy
  out += '-';
  out += month;
  out += '-';
  AppendNumber(out, entry.Year, 4);
  out += "</td><td class=\"direntry\" width=\"8\"></td><td class=\"direntry\">";
  AppendNumber(out, entry.Hour, 2);  // hh:mm:ss
  out += ':';
  AppendNumber(out, entry.Minute, 2);
  out += ':';
  AppendNumber(out, entry.Second, 2);
  out += "</td><td class=\"direntry\" width=\"20\"></td><td class=\"direntry\"><a href=\"";
  out += linkPrefix;
  // The encoded name holds nothing to escape.
  AppendEscaped(out, entry.Name, EscapeContext::UrlPathSegment);
  out += "\">";
  // The visible name uses the listing-text escaping and the href uses the URL path-segment
  // escaping, because the two contexts need different rules.
  AppendEscaped(out, entry.Name, EscapeContext::ListingText);
  out += "</a></td>\r\n";
}

std::string TWebModule1::BuildListingPage(const std::string& dir, const std::string& url) {
  std::vector<platform::DirEntry> found = platform::SearchDirectory(dir);
  std::vector<THttpDirEntry> directories;
  std::vector<THttpDirEntry> files;
  files.reserve(found.size());
  // Two passes over the results keep directories apart from files, and dot names and volume labels
  // never enter either list.
  for (platform::DirEntry& e : found) {
    const bool isDirectory = (e.attributes & platform::faDirectory) != 0;
    const bool isVolume = (e.attributes & platform::faVolumeID) != 0;
    if (isDirectory && !isVolume && !IsDotName(e.name)) directories.push_back(MakeEntry(e));
  }
  for (platform::DirEntry& e : found) {
    const bool isDirectory = (e.attributes & platform::faDirectory) != 0;
    const bool isVolume = (e.attributes & platform::faVolumeID) != 0;
    if (!isDirectory && !isVolume) files.push_back(MakeEntry(e));
  }
  // These orders hold pointers into directories and files, and neither vector is changed again
  // below.
  const std::vector<const THttpDirEntry*> directoryOrder = SortedByName(directories);
  const std::vector<const THttpDirEntry*> fileOrder = SortedByName(files);

  TStringList head;
  // The URL comes from the request; escaped like the heading below.
  AddPageHeader(head, "Index of " + EscapeHtmlText(url));
  std::string page = head.Text();
  page.reserve(page.size() + 1024 + (directories.size() + files.size()) * 700);
  platform::AdviseLargeBuffer(page.data(), page.capacity());
  page += "\r\n";
  // "/a/./b/../c" becomes "\a\.\b\..\c", then "\a\c" after NormalizePath, and is shown as "/a/c".
  // The link prefix still uses the raw URL.
  page += "<h3>Index of " + HtmlEscape(BackslashToSlash(NormalizePath(SlashToBackslash(url)))) +
          ":</h3>\r\n";
  page += "<table>\r\n";
  const std::string parent = ParentLink(url);
  if (!parent.empty()) {
    page += "<tr><td class=\"dirtitle\"><a href=\"" + EscapeHtmlText(parent) +
            "\">[Parent Directory]</a></td></tr>";
  }
  // An empty folder gets a single "No file" row, with no header row and no totals.
  if (directories.empty() && files.empty()) {
    page += "<tr><td>No file</td></tr>";
  } else {
    page += HeaderRow;
    page += "\r\n";
    // Only file sizes are summed, in a 64-bit counter.
    std::uint64_t bytes = 0;
    const std::string linkPrefix = LinkPrefix(url);
    for (const THttpDirEntry* entry : directoryOrder) {
      page += "<tr>";
      AppendEntryRow(page, *entry, linkPrefix);
      page += "</tr>\r\n";
    }
    for (const THttpDirEntry* entry : fileOrder) {
      page += "<tr>";
      AppendEntryRow(page, *entry, linkPrefix);
      page += "</tr>\r\n";
      bytes += static_cast<std::uint64_t>(entry->Size);
    }
    page += "<tr><td colspan=\"11\">&nbsp;</td></tr>\r\n";
    // The counts are the sizes of the two lists, taken after dot names and volume labels were left
    // out.
    page += "<tr><td colspan=\"11\">Total: " + std::to_string(directories.size()) + " dir(s), " +
            std::to_string(files.size()) + " file(s), " + std::to_string(bytes) +
            " byte(s)</td></tr>";
  }
  page += "</table>";
  return page;
}
