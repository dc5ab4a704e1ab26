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

void SetFailurePage(TWebResponse& Response, const std::string& Page) {
  Response.SetContent(Page);
  Response.SetContentLength(static_cast<std::int64_t>(Page.size()));
  Response.SetStatusCode(500);
}

std::string Quoted(const std::string& S) {
  return platform::NeedsQuotes(S) ? platform::QuoteArgument(S) : S;
}

}  // namespace

void OutputToResponse(platform::ByteBuffer output, TWebResponse& response, const std::string& errorMsg) {
  std::size_t separatorLength = 0;
  const std::size_t separator = FindHeaderEnd(output.View(), separatorLength);
  if (separator == std::string::npos) {
    // A script that failed before its header (a syntax error, a die) wrote
    // no header block.
    SetFailurePage(response, errorMsg);
    return;
  }
  TChildHeaders headers = ReadHeaderBlock(output.View().substr(0, separator));
  // Without a Content-Type line the answer has none.
  response.SetContentType(headers.ContentType.value_or(""));
  response.SetStatusCode(AnswerStatus(headers));
  response.CustomHeaders() = std::move(headers.Lines);
  const std::size_t start = separator + separatorLength;
  const std::size_t length = output.Size() - start;
  response.SetContent(std::move(output), start, length);
}

TCGIRunner::TCGIRunner(void* AOwner)
    : Owner(AOwner),
      PHPSupport(true),
      TimeOut(5000),
      TimeOutMsg(TimeOutPage),
      ErrorMsg(ErrorPage),
      ServerAdmin("admin@localhost") {}

std::string TCGIRunner::CommandLine(const std::string& ScriptPath) const {
  std::string line = Quoted(ScriptPath);
  if (!IncludePath.empty()) line = "-I" + Quoted(IncludePath) + " " + line;
  if (!InterpreterPath.empty()) line = Quoted(InterpreterPath) + " " + line;
  return line;
}

std::int64_t TCGIRunner::Execute(const std::string& ScriptPath, const TWebRequest& Request,
                                 TWebResponse& Response) {
  if (BeforeExecute) BeforeExecute(*this);

  TEnvBlockOptions envOptions;
  envOptions.PHPSupport = PHPSupport;
  envOptions.PHPIniPath = PHPIniPath;
  envOptions.ServerAdmin = ServerAdmin;
  TChildOptions child;
  child.Environment = BuildCGIEnvironment(Request, ScriptPath, envOptions);
  child.Input = IsPostRequest(Request) ? Request.Content() : Request.Query();
  child.CommandLine = CommandLine(ScriptPath);
  child.TimeOut = TimeOut;  // the child starts in the module's own folder

  TChildResult result;
  try {
    result = RunChild(std::move(child));
  } catch (...) {
    SetFailurePage(Response, ExceptionMsg);
    if (AfterExecute) AfterExecute(*this);
    return Response.ContentLength();
  }
  switch (result.End) {
    case TChildEnd::OutputPipeFailed:
      SetFailurePage(Response, CreateReadPipeMsg);
      return Response.ContentLength();
    case TChildEnd::InputPipeFailed:
      SetFailurePage(Response, CreateWritePipeMsg);
      return Response.ContentLength();
    case TChildEnd::Ended:
      try {
        OutputToResponse(std::move(result.Output), Response, ErrorMsg);
      } catch (...) {
        SetFailurePage(Response, ExceptionMsg);
      }
      break;
    case TChildEnd::OutOfMemory:
      SetFailurePage(Response, ErrorMsg);
      break;
    case TChildEnd::ReaderFailed:
    case TChildEnd::StartFailed:
    case TChildEnd::TimedOut:
    case TChildEnd::ModuleEnding:
      SetFailurePage(Response, TimeOutMsg);
      break;
  }
  if (AfterExecute) AfterExecute(*this);
  return Response.ContentLength();
}
