#include "tessalin/web_module.h"

#include "common/common_proc.h"
#include "common/html_text.h"
#include "platform/platform.h"
#include "tessalin/common_runner.h"

std::string ScriptPath;

namespace {

void SendNotFound(TWebResponse& Response, const TStringList& List) {
  Response.SetContent(List.Text());
  Response.SetContentLength(static_cast<std::int64_t>(Response.Content().size()));
  Response.SetStatusCode(404);
}

}  // namespace

void AddPerlDescriptionPage(TStringList& List) {
  AddPageHeader(List, ModuleName);
  List.Add("<h2>Module " + ModuleName + "</h2>");
  List.Add("<hr>");
  List.Add("<p class=\"bold\">Module " + ModuleName + " allow execution of perl scripts</p>");
  List.Add("<p>By default, module executes scripts with extension .pl and .cgi ");
  AddModuleEntriesForm(ModuleName, List);
  AddPageFooter(List);
}

void AddDocumentNotFoundPage(TStringList& List, const TWebRequest& Request) {
  // URL, host and referrer come from the client: they go in as text.
  AddErrorPage(List, "Document not found", 404);
  List.Add("<h3>The requested URL " + EscapeHtmlText(Request.URL()) +
           " was not found on this server.</h3>");
  List.Add("<h3>Host: " + EscapeHtmlText(Request.Host()) + "</h3>");
  const std::string Referer = Request.Referer();
  if (!Referer.empty()) {
    const std::string Link = EscapeHtmlText(Referer);
    List.Add("<p>The link on the <a href=\"" + Link +
             "\">referring page</a>  is probably wrong or outdated.");
    List.Add("Please inform the author of <a href=\"" + Link +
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
           ">here</a></strong> to modify perl path variable");
  List.Add("</p>");
  AddPageFooter(List);
}

void TWebModule1::WebModuleCreate() { ModuleName = ModuleNameFromPath(platform::ExecutablePath()); }

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& Request, TWebResponse& Response,
                                                 bool& /*Handled*/) {
  if (Request.URL() == "/$" + ModuleName) {
    TStringList Page;
    if (!Request.ContentFields().Empty()) WriteModuleEntries(ModuleName, Request.ContentFields());
    AddPerlDescriptionPage(Page);
    Response.SetStatusCode(200);
    Response.SetContent(Page.Text());
    return;
  }

  ScriptPath = Request.PathTranslated();
  if (!platform::FileExists(ScriptPath)) ScriptPath = ResolveAlias(Request.URL(), Request.Host());
  const std::string InterpreterPath =
      platform::ShortPathName(ReadModuleString(ModuleName, "PerlPath"));
  TStringList Page;
  if (!platform::FileExists(ScriptPath)) {
    AddDocumentNotFoundPage(Page, Request);
    SendNotFound(Response, Page);
  } else if (!platform::FileExists(InterpreterPath)) {
    AddHandlerNotFoundPage(Page);
    SendNotFound(Response, Page);
  } else {
    TCGIRunner Runner(this);
    Runner.InterpreterPath = InterpreterPath;
    Runner.TimeOut = ReadModuleInteger("tessalin", "Timeout", 5000);
    Runner.Execute(ScriptPath, Request, Response);
  }
}
