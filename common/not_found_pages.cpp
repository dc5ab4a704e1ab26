/*
 * Builds the two 404 pages of the Perl and handler modules and sends one. Each page starts with
 * AddErrorPage's head and heading and ends with AddPageFooter, so a caller fills a TStringList
 * with one Add…Page call and then passes it to SendNotFoundPage. Every value that comes from the
 * client is escaped as text, and the referrer becomes a link only when it is an http or https
 * address.
 */
#include "common/not_found_pages.h"

#include <cstdint>

#include "cgi/escape.h"
#include "cgi/sysutils.h"
#include "cgi/web_response.h"
#include "common/module_settings.h"
#include "common/page_frame.h"

namespace {

// An address of the web: "http:" or "https:" in either letter case.
bool IsWebLink(const std::string& address) {
  return SameText(address.substr(0, 5), "http:") || SameText(address.substr(0, 6), "https:");
}

}  // namespace

void AddDocumentNotFoundPage(TStringList& lines, const std::string& url,
                             const std::optional<std::string>& host, const std::string& referer) {
  // URL, host and referrer come from the client: they go in as text.
  AddErrorPage(lines, "Document not found", 404);
  lines.Add("<h3>The requested URL " + EscapeHtmlText(url) + " was not found on this server.</h3>");
  if (host) lines.Add("<h3>Host: " + EscapeHtmlText(*host) + "</h3>");
  // There are three cases: a web referrer becomes two links, any other non-empty referrer is shown
  // as text only, and no referrer at all gives the spelling hint.
  if (IsWebLink(referer)) {
    const std::string link = EscapeHtmlText(referer);
    lines.Add("<p>The link on the <a href=\"" + link +
              "\">referring page</a>  is probably wrong or outdated.");
    lines.Add("Please inform the author of <a href=\"" + link +
              "\">that page</a> about the error.</p>");
  } else if (!referer.empty()) {
    // Any other scheme (javascript:, data:, ...) could run in the reader's
    // browser: it is shown, never linked.
    lines.Add("<p>The link on the referring page (" + EscapeHtmlText(referer) +
              ")  is probably wrong or outdated.");
    lines.Add("Please inform the author of that page about the error.</p>");
  } else {
    lines.Add("<p>If you entered the URL manually please check your spelling and try again</p>");
  }
  AddPageFooter(lines);
}

void AddHandlerNotFoundPage(TStringList& lines, const std::string& moduleName,
                            const std::string& settingMarkup) {
  AddErrorPage(lines, "Handler file not found", 404);
  lines.Add("<h3>Handler executable was not found.</h3>");
  lines.Add("<p>Corvenna Webserver needs some additional information to process your request.");
  // The module name is encoded into the address by AdminAddressAttribute, while settingMarkup goes
  // in unescaped, as the caller's own mark-up.
  lines.Add("Click <strong><a href=\"" + AdminAddressAttribute(moduleName) +
            "\">here</a></strong> to modify " + settingMarkup);
  lines.Add("</p>");
  AddPageFooter(lines);
}

void SendNotFoundPage(TWebResponse& response, const TStringList& lines) {
  response.SetContent(lines.Text());
  // The length is taken from the content as the response now holds it, so SetContent must come
  // first.
  response.SetContentLength(static_cast<std::int64_t>(response.Content().size()));
  response.SetStatusCode(404);
}
