#include "brannock/web_module.h"

#include "brannock/cgi_command.h"
#include "common/common_proc.h"
#include "common/html_text.h"
#include "platform/platform.h"

std::string ScriptPath;

namespace {

void SendNotFound(TWebResponse& Response, const TStringList& List) {
  Response.SetContent(List.Text());
  Response.SetContentLength(static_cast<std::int64_t>(Response.Content().size()));
  Response.SetStatusCode(404);
}

}  // namespace

void AddHandlerDescriptionPage(TStringList& List) {
  AddPageHeader(List, ModuleName);
  List.Add("<h2>Module " + ModuleName + "</h2>");
  List.Add("<hr>");
  List.Add("<p class=\"bold\">Module " + ModuleName + " " +
           ReadModuleString(ModuleName, "ModuleDescription") + "</p>");
  AddModuleEntriesForm(ModuleName, List);
  AddPageFooter(List);
}

void AddDocumentNotFoundPage(TStringList& List, const TWebRequest& Request) {
  AddErrorPage(List, "Document not found", 404);
  List.Add("<h3>The requested URL " + EscapeHtmlText(Request.URL()) +
           " was not found on this server.</h3>");
  const std::string referer = Request.Referer();
  if (!referer.empty()) {
    const std::string link = EscapeHtmlText(referer);
    List.Add("<p>The link on the <a href=\"" + link +
             "\">referring page</a>  is probably wrong or outdated.");
    List.Add("Please inform the author of <a href=\"" + link +
             "\">that page</a> about the error.</p>");
  } else {
    List.Add("<p>If you entered the URL manually please check your spelling and try again</p>");
  }
  AddPageFooter(List);
}

void AddHandlerNotFoundPage(TStringList& List) {
  AddErrorPage(List, "Handler file not found", 404);
  List.Add("<h3>Handler executable was not found.</h3>");
  List.Add("<p>Corvenna Webserver needs some additional information to process your request.");
  List.Add("Click <strong><a href=/$" + ModuleName +
           ">here</a></strong> to modify handler variable");
  List.Add("</p>");
  AddPageFooter(List);
}

void TWebModule1::WebModuleCreate() { ModuleName = ModuleNameFromPath(platform::ExecutablePath()); }

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& Request, TWebResponse& Response,
                                                 bool& /*Handled*/) {
  if (Request.URL() == "/$" + ModuleName) {
    TStringList page;
    if (!Request.ContentFields().Empty()) WriteModuleEntries(ModuleName, Request.ContentFields());
    AddHandlerDescriptionPage(page);
    Response.SetStatusCode(200);
    Response.SetContent(page.Text());
    return;
  }

  ScriptPath = Request.PathTranslated();
  const std::string handlerPath =
      platform::ShortPathName(ReadModuleString(ModuleName, "Executable"));
  TStringList page;
  if (!platform::FileExists(ScriptPath)) {
    AddDocumentNotFoundPage(page, Request);
    SendNotFound(Response, page);
  } else if (platform::FileExists(handlerPath)) {
    TCGIExecutor executor;
    executor.HandlerPath = handlerPath;
    executor.Request = &Request;
    executor.Response = &Response;
    executor.Execute(ScriptPath);
  } else {
    AddHandlerNotFoundPage(page);
    SendNotFound(Response, page);
  }
}
