/*
 * Serves one request of the handler module: a request for "/$" plus the module name gets its
 * settings page, and any other runs the configured handler executable on the translated script
 * path through TCGIExecutor. ModuleName comes from the executable's path in WebModuleCreate, so
 * that step must run before the action.
 */
#include "brannock/web_module.h"

#include "brannock/cgi_command.h"
#include "common/module_settings.h"
#include "common/not_found_pages.h"
#include "common/page_frame.h"
#include "platform/files.h"

void AddHandlerDescriptionPage(TStringList& list, const std::string& moduleName, const TIniFile& settings) {
  // The name (the file's) and the description (any settings post) may hold mark-up.
  const std::string name = EscapeHtmlText(moduleName);
  AddPageHeader(list, name);
  list.Add("<h2>Module " + name + "</h2>");
  list.Add("<hr>");
  list.Add("<p class=\"bold\">Module " + name + " " +
           EscapeHtmlText(ReadModuleString(settings, moduleName, "ModuleDescription")) + "</p>");
  AddModuleEntriesForm(settings, moduleName, list);
  AddPageFooter(list);
}

void TWebModule1::WebModuleCreate() { ModuleName = ModuleNameFromPath(platform::ExecutablePath()); }

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) {
  if (request.URL() == "/$" + ModuleName) {
    SendSettingsPage(ModuleName, request, response, [this](TStringList& lines, const TIniFile& settings) {
      AddHandlerDescriptionPage(lines, ModuleName, settings);
    });
    return;
  }

  // The settings are read from the modules file anew on each request.
  const TIniFile settings(ModulesDatPath());
  ScriptPath = request.PathTranslated();
  const std::string handlerPath = platform::ShortPathName(ReadModuleString(settings, ModuleName, "Executable"));
  TStringList page;
  // The script is checked before the handler, so a missing script gives the document-not-found
  // page even when the handler is missing too.
  if (!platform::FileExists(ScriptPath)) {
    AddDocumentNotFoundPage(page, request.URL(), std::nullopt, request.Referer());
    SendNotFoundPage(response, page);
  } else if (platform::FileExists(handlerPath)) {
    TCGIExecutor executor;
    executor.HandlerPath = handlerPath;
    // A missing Timeout entry gives 0, which TCGIExecutor takes as no limit.
    executor.TimeOut = ReadModuleInteger(settings, ModuleName, "Timeout", 0);
    executor.Execute(ScriptPath, request, response);
  } else {
    AddHandlerNotFoundPage(page, ModuleName, "handler variable");
    SendNotFoundPage(response, page);
  }
}
