#include "brannock/web_module.h"

#include "brannock/cgi_command.h"
#include "common/common_proc.h"
#include "platform/platform.h"

std::string ScriptPath;

void AddHandlerDescriptionPage(TStringList& List) {
  // The name (the file's) and the description (any settings post) may hold mark-up.
  const std::string Name = HTMLEncode(ModuleName);
  AddPageHeader(List, Name);
  List.Add("<h2>Module " + Name + "</h2>");
  List.Add("<hr>");
  List.Add("<p class=\"bold\">Module " + Name + " " +
           HTMLEncode(ReadModuleString(ModuleName, "ModuleDescription")) + "</p>");
  AddModuleEntriesForm(ModuleName, List);
  AddPageFooter(List);
}

void TWebModule1::WebModuleCreate() { ModuleName = ModuleNameFromPath(platform::ExecutablePath()); }

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& Request, TWebResponse& Response,
                                                 bool& /*Handled*/) {
  if (Request.URL() == "/$" + ModuleName) {
    SendSettingsPage(ModuleName, Request, Response, AddHandlerDescriptionPage);
    return;
  }

  ScriptPath = Request.PathTranslated();
  const std::string handlerPath =
      platform::ShortPathName(ReadModuleString(ModuleName, "Executable"));
  TStringList page;
  if (!platform::FileExists(ScriptPath)) {
    AddDocumentNotFoundPage(page, Request.URL(), std::nullopt, Request.Referer());
    SendNotFoundPage(Response, page);
  } else if (platform::FileExists(handlerPath)) {
    TCGIExecutor executor;
    executor.HandlerPath = handlerPath;
    executor.Request = &Request;
    executor.Response = &Response;
    executor.TimeOut = ReadModuleInteger(ModuleName, "Timeout", 0);
    executor.Execute(ScriptPath);
  } else {
    AddHandlerNotFoundPage(page, "handler variable");
    SendNotFoundPage(Response, page);
  }
}
