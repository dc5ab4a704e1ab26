// The directory listing module: index-document redirect, "Index of" listing
// and the administration page.
#pragma once

#include <memory>
#include <string>

#include "cgi/http_app.h"
#include "cgi/string_list.h"
#include "common/ini_file.h"
#include "dir_entry.h"
#include "mime_table.h"

class TWebModule1 : public TWebModule {
 public:
  void WebModuleCreate() override;
  void WebModuleDestroy() override;
  void WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) override;

  // One row's eleven cells and CR LF appended to `out`, its link after
  // `linkPrefix` (LinkPrefix of the URL); nothing for a volume label, "."
  // and "..". A listing of many entries builds no row apart.
  void AppendEntryRow(std::string& out, const THttpDirEntry& entry, const std::string& linkPrefix) const;

 private:
  // The listing page from the document head to the closing "</table>", with
  // no line break after it.
  std::string BuildListingPage(const std::string& dir, const std::string& url);

  std::unique_ptr<TMimeTable> MimeTable;

  // The values of the request being handled.
  std::string DirPath;  // PATH_TRANSLATED up to its last delimiter
  std::string HostURL;  // "http://" + host
  std::string FullURL;  // HostURL + URL
};

// The first configured index document that exists as a file in Dir, or "".
std::string FindIndexDocument(const std::string& dir, const TIniFile& settings);

void AddListingDescriptionPage(TStringList& lines, const TIniFile& settings);

// The start of every entry's link: the request's URL escaped (it cannot end
// the attribute), with a "/" after it unless it ends in one.
std::string LinkPrefix(const std::string& url);

// The link of the "[Parent Directory]" row for a URL: the folder part of the
// URL, cut at its last delimiter (platform::UrlDelimiters); empty for none.
std::string ParentLink(const std::string& url);
