// Runs a script under an interpreter as a CGI child and turns what the child
// writes into the module's response.
#pragma once

#include <cstdint>
#include <string>

#include "cgi/http_app.h"
#include "platform/platform.h"

// Splits a child's output at its first empty line and fills the response:
// status and content type from the child's lines (a client redirect without
// a status is 302), every other header line as a custom header, the rest as
// the content, sent from where it was read. An output without an empty
// line is no CGI answer: status 500 with `errorMsg`.
void OutputToResponse(platform::HeldOutput output, TWebResponse& response, const std::string& errorMsg);

class TCGIRunner {
 public:
  explicit TCGIRunner(void* owner);
  virtual ~TCGIRunner() = default;
  TCGIRunner(const TCGIRunner&) = delete;
  TCGIRunner& operator=(const TCGIRunner&) = delete;

  // Runs InterpreterPath on ScriptPath for the request and leaves the whole
  // response in Response. Returns the response's content length.
  virtual std::int64_t Execute(const std::string& scriptPath, const TWebRequest& request,
                               TWebResponse& response);

  // The command line Execute starts: interpreter, "-I" and IncludePath when
  // set, script; each quoted when platform::NeedsQuotes says so.
  std::string CommandLine(const std::string& scriptPath) const;

  void* Owner;

  std::string PHPIniPath;
  TNotifyEvent<TCGIRunner> BeforeExecute;
  TNotifyEvent<TCGIRunner> AfterExecute;
  bool PHPSupport;
  std::int32_t TimeOut;  // milliseconds; <= 0: no limit
  std::string TimeOutMsg;
  std::string ErrorMsg;
  std::string ServerAdmin;
  std::string InterpreterPath;
  std::string IncludePath;
};
