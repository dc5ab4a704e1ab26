#include "brannock/web_module.h"

#include "brannock/cgi_command.h"
#include "common/common_proc.h"
#include "platform/platform.h"

void AddHandlerDescriptionPage(TStringList& list) {
  // The name (the file's) and the description (any settings post) may hold mark-up.
  const std::string name = HTMLEncode(ModuleName);
  AddPageHeader(list, name);
  list.Add("<h2>Module " + name + "</h2>");
  list.Add("<hr>");
  list.Add("<p class=\"bold\">Module " + name + " " +
           HTMLEncode(ReadModuleString(ModuleName, "ModuleDescription")) + "</p>");
  AddModuleEntriesForm(ModuleName, list);
  AddPageFooter(list);
}

void TWebModule1::WebModuleCreate() { ModuleName = ModuleNameFromPath(platform::ExecutablePath()); }

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) {
  if (request.URL() == "/$" + ModuleName) {
    SendSettingsPage(ModuleName, request, response, AddHandlerDescriptionPage);
    return;
  }

  ScriptPath = request.PathTranslated();
  const std::string handlerPath = platform::ShortPathName(ReadModuleString(ModuleName, "Executable"));
  TStringList page;
  if (!platform::FileExists(ScriptPath)) {
    AddDocumentNotFoundPage(page, request.URL(), std::nullopt, request.Referer());
    SendNotFoundPage(response, page);
  } else if (platform::FileExists(handlerPath)) {
    TCGIExecutor executor;
    executor.HandlerPath = handlerPath;
    executor.TimeOut = ReadModuleInteger(ModuleName, "Timeout", 0);
    executor.Execute(ScriptPath, request, response);
  } else {
    AddHandlerNotFoundPage(page, "handler variable");
    SendNotFoundPage(response, page);
  }
}
