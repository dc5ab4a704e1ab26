/*
 * Handles the Perl module's single action. A request for "/$" plus the module name gets the
 * settings page with this module's description, and any other request is run as a script. The
 * script is found at the request's translated path, or through an alias when no file is there. The
 * interpreter comes from the module's PerlPath setting. Both must exist before a TCGIRunner runs
 * them; otherwise a not-found page is sent.
 */
#include "tessalin/web_module.h"

#include "common/alias_lookup.h"
#include "common/module_settings.h"
#include "common/not_found_pages.h"
#include "common/page_frame.h"
#include "platform/files.h"
#include "tessalin/common_runner.h"

namespace {

// The time-out is read from this section whatever the module is called, so
// that every copy of the module shares it.
const char* const TimeoutSection = "tessalin";

}  // namespace

void AddPerlDescriptionPage(TStringList& list, const std::string& moduleName, const TIniFile& settings) {
  // A module's name is its file's name, which may hold mark-up.
  const std::string name = EscapeHtmlText(moduleName);
  AddPageHeader(list, name);
  list.Add("<h2>Module " + name + "</h2>");
  list.Add("<hr>");
  list.Add("<p class=\"bold\">Module " + name + " allow execution of perl scripts</p>");
  list.Add("<p>By default, module executes scripts with extension .pl and .cgi ");
  AddModuleEntriesForm(settings, moduleName, list);
  AddPageFooter(list);
}

void TWebModule1::WebModuleCreate() {
  // Set at creation, because the action compares URLs against ModuleName and reads aliases from
  // AliasesPath.
  ModuleName = ModuleNameFromPath(platform::ExecutablePath());
  AliasesPath = ExeFolder() + "aliases.dat";
}

void TWebModule1::WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) {
  if (request.URL() == "/$" + ModuleName) {
    SendSettingsPage(ModuleName, request, response, [this](TStringList& lines, const TIniFile& settings) {
      AddPerlDescriptionPage(lines, ModuleName, settings);
    });
    return;
  }

  ScriptPath = request.PathTranslated();
  if (!platform::FileExists(ScriptPath)) {
    // The alias file is read only when the translated path is not a file; its result is checked
    // again below.
    ScriptPath = ResolveAlias(request.URL(), request.Host(), AliasesPath);
  }
  const TIniFile settings(ModulesDatPath());
  // The settings are read again on each request, so a changed PerlPath takes effect on the next
  // one.
  const std::string interpreterPath = platform::ShortPathName(ReadModuleString(settings, ModuleName, "PerlPath"));
  TStringList page;
  if (!platform::FileExists(ScriptPath)) {
    AddDocumentNotFoundPage(page, request.URL(), request.Host(), request.Referer());
    SendNotFoundPage(response, page);
  } else if (!platform::FileExists(interpreterPath)) {
    AddHandlerNotFoundPage(page, ModuleName, "perl path variable");
    SendNotFoundPage(response, page);
  } else {
    TCGIRunner runner;
    runner.InterpreterPath = interpreterPath;
    // Falls back to 5000 ms when the setting is absent.
    runner.TimeOut = ReadModuleInteger(settings, TimeoutSection, "Timeout", 5000);
    runner.Execute(ScriptPath, request, response);
  }
}
