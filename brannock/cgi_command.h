// The CGI executor: runs the handler executable on the requested file as a
// CGI child and makes the child's output the module's response.
#pragma once

#include <functional>
#include <string>

#include "cgi/http_app.h"

class TCGIExecutor;
using TNotifyEvent = std::function<void(TCGIExecutor& Sender)>;

class TCGIExecutor {
 public:
  TCGIExecutor() = default;
  virtual ~TCGIExecutor() = default;

  // Runs HandlerPath on ScriptFile for Request and fills Response. Always 0.
  virtual int Execute(const std::string& ScriptFile);

  // Splits Output into HeaderText and the trimmed content and fills
  // Response; an output without an empty line becomes the content whole.
  // The content is moved into Response, leaving Output empty.
  void SplitOutput();

  TNotifyEvent BeforeExecute;
  std::string ServerAdmin;
  std::string HandlerPath;
  std::string Output;
  std::string HeaderText;
  TWebRequest* Request = nullptr;    // not owned
  TWebResponse* Response = nullptr;  // not owned
};

// Starts CommandLine in CurrentDir with Environment as its whole environment,
// feeds it Input and collects all it writes to standard output and error
// until every write end of its output is closed. A child that cannot be
// started leaves Output empty.
void RunCGIProcess(const std::string& CommandLine, const std::string& CurrentDir,
                   const std::string& Environment, const std::string& Input,
                   std::string& Output);

// The folder a handler runs in: the file's folder without its trailing
// delimiter, except that a file in a root runs in the root itself.
std::string ScriptFolder(const std::string& ScriptFile);
