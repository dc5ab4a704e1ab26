// Runs a script under an interpreter as a CGI child and turns what the child
// writes into the module's response.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cgi/http_app.h"
#include "platform/platform.h"

class TCGIRunner;

// An event called with the runner as Sender.
using TNotifyEvent = std::function<void(TCGIRunner* Sender)>;

// What the reader thread works on: set up by Execute before the thread
// starts; Output is written by the reader alone and read only after it ended.
struct ThreadParams {
  platform::Handle Handle = platform::InvalidHandle;  // read end of the child's output
  std::string Output;                                 // everything read, in order
};

// Reads Params.Handle until a read fails or gives nothing, appending every
// byte to Params.Output in order. Never closes the handle.
int ReadPipeThread(ThreadParams& Params);

// Splits a child's output at its first empty line and fills the response:
// content type and status from the child's lines, every header line as a
// custom header, the rest as the content.
void OutputToResponse(std::string Output, TWebResponse& Response);

class TCGIRunner {
 public:
  explicit TCGIRunner(void* Owner);
  virtual ~TCGIRunner() = default;
  TCGIRunner(const TCGIRunner&) = delete;
  TCGIRunner& operator=(const TCGIRunner&) = delete;

  // Runs InterpreterPath on ScriptPath for the request and leaves the whole
  // response in Response. Returns the response's content length.
  virtual std::int64_t Execute(const std::string& ScriptPath, const TWebRequest& Request,
                               TWebResponse& Response);

  // The command line Execute starts: interpreter, "-I" and IncludePath when
  // set, script; each quoted when platform::NeedsQuotes says so.
  std::string CommandLine(const std::string& ScriptPath) const;

  void* Owner;

  std::string PHPIniPath;
  TNotifyEvent BeforeExecute;
  TNotifyEvent AfterExecute;
  bool PHPSupport;
  std::int32_t TimeOut;  // milliseconds
  std::string TimeOutMsg;
  std::string ErrorMsg;
  std::string ServerAdmin;
  std::string InterpreterPath;
  std::string IncludePath;
};
