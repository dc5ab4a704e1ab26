#include "tessalin/common_runner.h"

#include <utility>

#include "childrun/env_block.h"
#include "childrun/header_block.h"
#include "childrun/run_child.h"
#include "platform/platform.h"

namespace {

const char* const CreateReadPipeMsg =
    "<html><body><h1><center>CreateReadPipe error</center></body></html>\r\n";
const char* const CreateWritePipeMsg =
    "<html><body><h1><center>CreateWritePipe error</center></body></html>\r\n";
const char* const ExceptionMsg =
    "<html><body><h1><center>Exception</center></body></html>\r\n";

void SetFailurePage(TWebResponse& response, const std::string& page) {
  response.SetContent(page);
  response.SetContentLength(static_cast<std::int64_t>(page.size()));
  response.SetStatusCode(500);
}

std::string Quoted(const std::string& s) {
  return platform::NeedsQuotes(s) ? platform::QuoteArgument(s) : s;
}

}  // namespace

void OutputToResponse(platform::HeldOutput output, TWebResponse& response, const std::string& errorMsg) {
  std::size_t separatorLength = 0;
  // The header block ends in the part held in memory.
  const std::size_t separator = FindHeaderEnd(output.Memory(), separatorLength);
  if (separator == std::string::npos) {
    // A script that failed before its header (a syntax error, a die) wrote
    // no header block.
    SetFailurePage(response, errorMsg);
    return;
  }
  TChildHeaders headers = ReadHeaderBlock(output.Memory().substr(0, separator));
  // Without a Content-Type line the answer has none.
  response.SetContentType(headers.ContentType.value_or(""));
  response.SetStatusCode(AnswerStatus(headers));
  response.CustomHeaders() = std::move(headers.Lines);
  const std::uint64_t start = separator + separatorLength;
  const std::uint64_t length = output.Size() - start;
  response.SetContent(std::move(output), start, length);
}

TCGIRunner::TCGIRunner(void* owner)
    : Owner(owner),
      PHPSupport(true),
      TimeOut(5000),
      TimeOutMsg(TimeOutPage),
      ErrorMsg(ErrorPage),
      ServerAdmin("admin@localhost") {}

std::string TCGIRunner::CommandLine(const std::string& scriptPath) const {
  std::string line = Quoted(scriptPath);
  if (!IncludePath.empty()) line = "-I" + Quoted(IncludePath) + " " + line;
  if (!InterpreterPath.empty()) line = Quoted(InterpreterPath) + " " + line;
  return line;
}

std::int64_t TCGIRunner::Execute(const std::string& scriptPath, const TWebRequest& request,
                                 TWebResponse& response) {
  if (BeforeExecute) BeforeExecute(*this);

  TEnvBlockOptions envOptions;
  envOptions.PHPSupport = PHPSupport;
  envOptions.PHPIniPath = PHPIniPath;
  envOptions.ServerAdmin = ServerAdmin;
  TChildOptions child;
  child.Environment = BuildCGIEnvironment(request, scriptPath, envOptions);
  child.Input = ChildInput(request);
  child.CommandLine = CommandLine(scriptPath);
  child.TimeOut = TimeOut > 0 ? TimeOut : -1;  // the child starts in the module's own folder
  // A server that gives up on the request ends the module: the script must
  // not stay behind.
  child.EndWithModule = true;

  TChildResult result;
  try {
    result = RunChild(std::move(child));
  } catch (...) {
    SetFailurePage(response, ExceptionMsg);
    if (AfterExecute) AfterExecute(*this);
    return response.ContentLength();
  }
  switch (result.End) {
    case TChildEnd::OutputPipeFailed:
      SetFailurePage(response, CreateReadPipeMsg);
      return response.ContentLength();
    case TChildEnd::InputPipeFailed:
      SetFailurePage(response, CreateWritePipeMsg);
      return response.ContentLength();
    case TChildEnd::Ended:
      try {
        OutputToResponse(std::move(result.Output), response, ErrorMsg);
      } catch (...) {
        SetFailurePage(response, ExceptionMsg);
      }
      break;
    case TChildEnd::NotHeld:
      SetFailurePage(response, ErrorMsg);
      break;
    case TChildEnd::ReaderFailed:
    case TChildEnd::StartFailed:
    case TChildEnd::TimedOut:
    case TChildEnd::ModuleEnding:
      SetFailurePage(response, TimeOutMsg);
      break;
  }
  if (AfterExecute) AfterExecute(*this);
  return response.ContentLength();
}
