// The directory listing module: index-document redirect, "Index of" listing
// and the administration page.
#pragma once

#include <memory>
#include <string>

#include "cgi/http_app.h"
#include "cgi/string_list.h"
#include "dir_entry.h"
#include "mime_table.h"

// The values of the request being handled.
extern std::string DirPath;  // PATH_TRANSLATED up to its last delimiter
extern std::string HostURL;  // "http://" + host
extern std::string FullURL;  // HostURL + URL

class TWebModule1 : public TWebModule {
 public:
  void OnCreate() override { WebModuleCreate(this); }
  void OnDestroy() override { WebModuleDestroy(this); }
  void OnAction(TWebRequest& Request, TWebResponse& Response, bool& Handled) override {
    WebModule1WebActionItem1Action(this, Request, Response, Handled);
  }

  void WebModuleCreate(TWebModule* Sender);
  void WebModuleDestroy(TWebModule* Sender);
  void WebModule1WebActionItem1Action(TWebModule* Sender, TWebRequest& Request,
                                      TWebResponse& Response, bool& Handled);

  // The listing page from the document head to the closing "</table>", with
  // no line break after it.
  std::string BuildListingPage(const std::string& Dir, const std::string& URL);

  // One row's eleven cells and CR LF; empty for a volume label, "." and "..".
  std::string FormatEntryRow(const THttpDirEntry& Entry, const std::string& URL) const;

  std::unique_ptr<TMimeTable> MimeTable;
};

// The first configured index document that exists as a file in Dir, or "".
std::string FindIndexDocument(const std::string& Dir);

void AddListingDescriptionPage(TStringList& Lines);

// The link of the "[Parent Directory]" row for a URL; empty for none.
std::string ParentLink(const std::string& URL);
