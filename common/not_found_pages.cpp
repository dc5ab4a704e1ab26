#include <cstdint>

#include "common/common_proc.h"

void AddDocumentNotFoundPage(TStringList& Lines, const std::string& URL,
                             const std::optional<std::string>& Host, const std::string& Referer) {
  // URL, host and referrer come from the client: they go in as text.
  AddErrorPage(Lines, "Document not found", 404);
  Lines.Add("<h3>The requested URL " + HTMLEncode(URL) + " was not found on this server.</h3>");
  if (Host) Lines.Add("<h3>Host: " + HTMLEncode(*Host) + "</h3>");
  if (!Referer.empty()) {
    const std::string Link = HTMLEncode(Referer);
    Lines.Add("<p>The link on the <a href=\"" + Link +
              "\">referring page</a>  is probably wrong or outdated.");
    Lines.Add("Please inform the author of <a href=\"" + Link +
              "\">that page</a> about the error.</p>");
  } else {
    Lines.Add("<p>If you entered the URL manually please check your spelling and try again</p>");
  }
  AddPageFooter(Lines);
}

void AddHandlerNotFoundPage(TStringList& Lines, const std::string& Setting) {
  AddErrorPage(Lines, "Handler file not found", 404);
  Lines.Add("<h3>Handler executable was not found.</h3>");
  Lines.Add("<p>Corvenna Webserver needs some additional information to process your request.");
  Lines.Add("Click <strong><a href=/$" + ModuleName + ">here</a></strong> to modify " + Setting);
  Lines.Add("</p>");
  AddPageFooter(Lines);
}

void SendNotFoundPage(TWebResponse& Response, const TStringList& Lines) {
  Response.SetContent(Lines.Text());
  Response.SetContentLength(static_cast<std::int64_t>(Response.Content().size()));
  Response.SetStatusCode(404);
}
