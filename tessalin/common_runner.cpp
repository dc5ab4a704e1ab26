/*
 * Builds a script's command line and runs the script as a child for one web request. How the child
 * ended decides between its parsed output and one of the fixed failure pages. Execute fires
 * BeforeExecute, builds the child options from the request, runs the child and fills the response,
 * then fires AfterExecute. Any exception thrown on the way becomes the exception page.
 */
#include "tessalin/common_runner.h"

#include <utility>

#include "platform/command_line.h"

namespace {

const char* const CreateReadPipeMsg =
    "<html><body><h1><center>CreateReadPipe error</center></body></html>\r\n";
const char* const CreateWritePipeMsg =
    "<html><body><h1><center>CreateWritePipe error</center></body></html>\r\n";
const char* const ExceptionMsg =
    "<html><body><h1><center>Exception</center></body></html>\r\n";

std::string Quoted(const std::string& s) {
  return platform::NeedsQuotes(s) ? platform::QuoteArgument(s) : s;
}

}  // namespace

TCGIRunner::TCGIRunner()
    : PHPSupport(true),
      TimeOut(5000),
      TimeOutMsg(TimeOutPage),
      ErrorMsg(ErrorPage),
      ServerAdmin("admin@localhost") {}

std::string TCGIRunner::CommandLine(const std::string& scriptPath) const {
  std::string line = Quoted(scriptPath);
  // The parts are added from the front, so the line reads interpreter, then the include option,
  // then the script: perl, lib and a.pl give "perl -Ilib a.pl".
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
  // TimeOut passes through unchanged, so a value of 0 or below means no limit.
  TChildOptions child = ChildRunFor(request, scriptPath, envOptions, CommandLine(scriptPath), TimeOut);

  // An error of the run or of its answer (no memory left, say) gives the
  // "Exception" page.
  try {
    TChildResult result = RunChild(std::move(child));
    switch (result.End) {
      // Both pipe failures return at once, so AfterExecute is not called for them.
      case TChildEnd::OutputPipeFailed:
        SetFailurePage(response, CreateReadPipeMsg);
        return response.ContentLength();
      case TChildEnd::InputPipeFailed:
        SetFailurePage(response, CreateWritePipeMsg);
        return response.ContentLength();
      case TChildEnd::Ended:
        // PerlAnswer requires a header block, so output without one gives ErrorMsg instead.
        OutputToResponse(std::move(result.Output), PerlAnswer, ErrorMsg, response);
        break;
      case TChildEnd::NotHeld:
        SetFailurePage(response, ErrorMsg);
        break;
      case TChildEnd::ReaderFailed:
      // A failed start, a failed reader and an ending module all give the same page as a real
      // time-out.
      case TChildEnd::StartFailed:
      case TChildEnd::TimedOut:
      case TChildEnd::ModuleEnding:
        SetFailurePage(response, TimeOutMsg);
        break;
    }
  } catch (...) {
    SetFailurePage(response, ExceptionMsg);
  }
  if (AfterExecute) AfterExecute(*this);
  return response.ContentLength();
}
