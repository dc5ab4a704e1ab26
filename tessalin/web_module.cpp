#include "tessalin/web_module.h"

#include "common/common_proc.h"
#include "platform/platform.h"
#include "tessalin/common_runner.h"

std::string ScriptPath;

void AddPerlDescriptionPage(TStringList& List) {
  // A module's name is its file's name, which may hold mark-up.
  const std::string Name = HTMLEncode(ModuleName);
  AddPageHeader(List, Name);
  List.Add("<h2>Module " + Name + "</h2>");
  List.Add("<hr>");
  List.Add("<p class=\"bold\">Module " + Name + " allow execution of perl scripts</p>");
  List.Add("<p>By default, module executes scripts with extension .pl and .cgi ");
  AddModuleEntriesForm(ModuleName, List);
  AddPageFooter(List);
}

void TWebModule1::WebModuleCreate() { ModuleName = ModuleNameFromPath(platform::ExecutablePath()); }

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& Request, TWebResponse& Response,
                                                 bool& /*Handled*/) {
  if (Request.URL() == "/$" + ModuleName) {
    SendSettingsPage(ModuleName, Request, Response, AddPerlDescriptionPage);
    return;
  }

  ScriptPath = Request.PathTranslated();
  if (!platform::FileExists(ScriptPath)) ScriptPath = ResolveAlias(Request.URL(), Request.Host());
  const std::string InterpreterPath =
      platform::ShortPathName(ReadModuleString(ModuleName, "PerlPath"));
  TStringList Page;
  if (!platform::FileExists(ScriptPath)) {
    AddDocumentNotFoundPage(Page, Request.URL(), Request.Host(), Request.Referer());
    SendNotFoundPage(Response, Page);
  } else if (!platform::FileExists(InterpreterPath)) {
    AddHandlerNotFoundPage(Page, "perl path variable");
    SendNotFoundPage(Response, Page);
  } else {
    TCGIRunner Runner(this);
    Runner.InterpreterPath = InterpreterPath;
    Runner.TimeOut = ReadModuleInteger("tessalin", "Timeout", 5000);
    Runner.Execute(ScriptPath, Request, Response);
  }
}
