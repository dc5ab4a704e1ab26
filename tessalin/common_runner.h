// Runs a script under an interpreter as a CGI child and turns what the child
// writes into the module's response.
#pragma once

#include <cstdint>
#include <string>

#include "cgi/http_app.h"
#include "childrun/child_answer.h"

// How the Perl module answers with its script's output: no content type but
// the script's own, the body byte for byte, and an output without a header
// block is an error.
inline constexpr TAnswerRules PerlAnswer{"", false, true};

class TCGIRunner {
 public:
  TCGIRunner();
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
