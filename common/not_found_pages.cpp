#include <cstdint>

#include "cgi/sysutils.h"
#include "common/common_proc.h"

namespace {

// An address of the web: "http:" or "https:" in either letter case.
bool IsWebLink(const std::string& Address) {
  return SameText(Address.substr(0, 5), "http:") || SameText(Address.substr(0, 6), "https:");
}

}  // namespace

void AddDocumentNotFoundPage(TStringList& Lines, const std::string& URL,
                             const std::optional<std::string>& Host, const std::string& Referer) {
  // URL, host and referrer come from the client: they go in as text.
  AddErrorPage(Lines, "Document not found", 404);
  Lines.Add("<h3>The requested URL " + HTMLEncode(URL) + " was not found on this server.</h3>");
  if (Host) Lines.Add("<h3>Host: " + HTMLEncode(*Host) + "</h3>");
  if (IsWebLink(Referer)) {
    const std::string Link = HTMLEncode(Referer);
    Lines.Add("<p>The link on the <a href=\"" + Link +
              "\">referring page</a>  is probably wrong or outdated.");
    Lines.Add("Please inform the author of <a href=\"" + Link +
              "\">that page</a> about the error.</p>");
  } else if (!Referer.empty()) {
    // Any other scheme (javascript:, data:, ...) could run in the reader's
    // browser: it is shown, never linked.
    Lines.Add("<p>The link on the referring page (" + HTMLEncode(Referer) +
              ")  is probably wrong or outdated.");
    Lines.Add("Please inform the author of that page about the error.</p>");
  } else {
    Lines.Add("<p>If you entered the URL manually please check your spelling and try again</p>");
  }
  AddPageFooter(Lines);
}

void AddHandlerNotFoundPage(TStringList& Lines, const std::string& Setting) {
  AddErrorPage(Lines, "Handler file not found", 404);
  Lines.Add("<h3>Handler executable was not found.</h3>");
  Lines.Add("<p>Corvenna Webserver needs some additional information to process your request.");
  Lines.Add("Click <strong><a href=\"/$" + HTMLEncode(ModuleName) + "\">here</a></strong> to modify " +
            Setting);
  Lines.Add("</p>");
  AddPageFooter(Lines);
}

void SendNotFoundPage(TWebResponse& Response, const TStringList& Lines) {
  Response.SetContent(Lines.Text());
  Response.SetContentLength(static_cast<std::int64_t>(Response.Content().size()));
  Response.SetStatusCode(404);
}
