// The Perl module's web module: its creation step, its one action and its
// description page.
#pragma once

#include <string>

#include "cgi/http_app.h"
#include "cgi/string_list.h"
#include "common/ini_file.h"

// Appends the description page of the module `moduleName`.
void AddPerlDescriptionPage(TStringList& list, const std::string& moduleName, const TIniFile& settings);

class TWebModule1 : public TWebModule {
 public:
  void WebModuleCreate() override;
  void WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) override;

  // The file name of the program without its extension: its section and
  // its administration address.
  std::string ModuleName;
  // The file system path of the script of the request.
  std::string ScriptPath;
  // The aliases of scripts that are not at their translated path.
  std::string AliasesPath;
};
