// The Perl module's web module: its creation step, its one action and its
// pages.
#pragma once

#include <string>

#include "cgi/http_app.h"
#include "cgi/string_list.h"

// The file system path of the script of the current request.
extern std::string ScriptPath;

// Appends the module's description page.
void AddPerlDescriptionPage(TStringList& List);


class TWebModule1 : public TWebModule {
 public:
  void OnCreate() override { WebModuleCreate(); }
  void OnAction(TWebRequest& Request, TWebResponse& Response, bool& Handled) override {
    WebModule1WebActionItem1Action(Request, Response, Handled);
  }

  void WebModuleCreate();
  void WebModule1WebActionItem1Action(TWebRequest& Request, TWebResponse& Response,
                                      bool& Handled);
};
