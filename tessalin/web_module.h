// The Perl module's web module: its creation step, its one action and its
// description page.
#pragma once

#include <string>

#include "cgi/http_app.h"
#include "cgi/string_list.h"

// Appends the module's description page.
void AddPerlDescriptionPage(TStringList& list);

class TWebModule1 : public TWebModule {
 public:
  void WebModuleCreate() override;
  void WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) override;

  // The file system path of the script of the request.
  std::string ScriptPath;
  // The aliases of scripts that are not at their translated path.
  std::string AliasesPath;
};
