// The CGI executor: runs the handler executable on the requested file as a
// CGI child and makes the child's output the module's response.
#pragma once

#include <cstdint>
#include <string>

#include "cgi/http_app.h"
#include "childrun/child_answer.h"

// How the handler module answers with its handler's output: a page
// ("text/html") unless the handler names its type, a text body without the
// blank lines around it, and an output without a header block as the page
// whole.
inline constexpr TAnswerRules HandlerAnswer{"text/html", true, false};

class TCGIExecutor {
 public:
  TCGIExecutor() = default;
  virtual ~TCGIExecutor() = default;

  // Runs HandlerPath on `scriptFile` for the request and leaves the whole
  // response in `response`. Returns the response's content length.
  virtual std::int64_t Execute(const std::string& scriptFile, const TWebRequest& request,
                               TWebResponse& response);

  TNotifyEvent<TCGIExecutor> BeforeExecute;
  std::string ServerAdmin;
  std::string HandlerPath;
  // Milliseconds for the handler and its output; <= 0: no limit.
  std::int32_t TimeOut = 0;
};

// The folder a handler runs in: the file's folder without its trailing
// delimiter, except that a file in a root runs in the root itself.
std::string ScriptFolder(const std::string& scriptFile);
