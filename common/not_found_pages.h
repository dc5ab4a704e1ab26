// The 404 pages of the Perl and handler modules.
#pragma once

#include <optional>
#include <string>

#include "cgi/string_list.h"

class TWebResponse;

// "Document not found": the URL, a host line only when `host` is given, and
// a word on the referring page.
void AddDocumentNotFoundPage(TStringList& lines, const std::string& url,
                             const std::optional<std::string>& host, const std::string& referer);

// "Handler file not found", with a link to the administration page of the
// module `moduleName` to set the setting that `settingMarkup` names (page
// mark-up as it stands: the caller's own words).
void AddHandlerNotFoundPage(TStringList& lines, const std::string& moduleName,
                            const std::string& settingMarkup);

// Content, content length and status 404, in this order.
void SendNotFoundPage(TWebResponse& response, const TStringList& lines);
