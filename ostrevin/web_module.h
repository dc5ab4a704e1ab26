// The handler administration module: lists the handler modules (copies of
// the brannock prototype beside this program, each with its section of
// modules.dat), adds one from the prototype and deletes one.
#pragma once

#include <cstddef>
#include <string>

#include "cgi/http_app.h"
#include "cgi/string_list.h"
#include "common/ini_file.h"

// 1-based position of the last `ch` in `s`, searching from the end; 0 when
// `s` is empty or holds no `ch`.
std::size_t LastCharPos(char ch, const std::string& s);

// The prototype for a program in `exeDir` (ending in its delimiter): the file
// brannock.exe in the folder "brannock" beside that folder, or in the root
// when the program lies in a root folder; a relative path when `exeDir`
// holds no delimiter.
std::string PrototypePathFor(const std::string& exeDir);

class TWebModule1 : public TWebModule {
 public:
  void WebModuleCreate() override;
  void WebModule1WebActionItem1Action(TWebRequest& request, TWebResponse& response) override;
  // The whole page of the settings as stored, headed by `messageMarkup` (the
  // outcome of the last action, mark-up with every value in it escaped)
  // unless it is empty.
  std::string BuildHandlerAdminPage(const std::string& messageMarkup, const TIniFile& settings);

  // Set once by WebModuleCreate.
  std::string ModuleName;     // this program's file name without its extension
  std::string ExeDir;         // this program's folder, with its delimiter
  std::string PrototypePath;  // the prototype that handler modules are copied from

 private:
  // The action of a post, carried out in `settings` (a ForUpdate handle),
  // which then holds the file as it stands; the message for the page, as
  // mark-up.
  std::string DeleteModule(const TStringList& fields, TIniFile& settings);
  std::string AddModule(const TStringList& fields, TIniFile& settings);
  void AddAddForm(TStringList& lines);
};

