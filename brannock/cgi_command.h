// The CGI executor: runs the handler executable on the requested file as a
// CGI child and makes the child's output the module's response.
#pragma once

#include <cstdint>
#include <string>

#include "cgi/http_app.h"
#include "platform/platform.h"

class TCGIExecutor {
 public:
  TCGIExecutor() = default;
  virtual ~TCGIExecutor() = default;

  // Runs HandlerPath on ScriptFile for Request and fills Response. Always 0.
  virtual int Execute(const std::string& scriptFile);

  // Splits Output into HeaderText and the content and fills Response; a
  // text content goes without the blanks and control characters at its
  // ends, any other as the handler wrote it; an output without an empty
  // line becomes the content whole. Output moves into Response, which sends
  // the content from it.
  void SplitOutput();

  TNotifyEvent<TCGIExecutor> BeforeExecute;
  std::string ServerAdmin;
  std::string HandlerPath;
  platform::HeldOutput Output;  // all that the child wrote
  std::string HeaderText;
  TWebRequest* Request = nullptr;    // not owned
  TWebResponse* Response = nullptr;  // not owned
  // Milliseconds for the handler and its output; <= 0: no limit.
  std::int32_t TimeOut = 0;
};

// The folder a handler runs in: the file's folder without its trailing
// delimiter, except that a file in a root runs in the root itself.
std::string ScriptFolder(const std::string& scriptFile);
