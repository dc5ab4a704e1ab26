#include "brannock/cgi_command.h"

#include <utility>

#include "platform/command_line.h"
#include "platform/system.h"

namespace {

// The PHPRC value of every handler's environment: fixed, since a handler
// module has no setting for it.
const char* const HandlerPHPIniPath = "e:\\phpapp\\bin_gtk";

}  // namespace

std::string ScriptFolder(const std::string& scriptFile) {
  const std::size_t pos = platform::LastDelimiterPos(scriptFile);
  if (pos == std::string::npos) return std::string();
  // A drive colon stays; a root delimiter stays; any other trailing
  // delimiter goes.
  if (scriptFile[pos] == ':' || pos == 0) return scriptFile.substr(0, pos + 1);
  if (platform::LastDelimiterPos(scriptFile.substr(0, pos)) == pos - 1)
    return scriptFile.substr(0, pos + 1);
  return scriptFile.substr(0, pos);
}

std::int64_t TCGIExecutor::Execute(const std::string& scriptFile, const TWebRequest& request,
                                   TWebResponse& response) {
  if (BeforeExecute) BeforeExecute(*this);

  TEnvBlockOptions envOptions;
  envOptions.PHPSupport = true;
  envOptions.PHPIniPath = HandlerPHPIniPath;
  envOptions.AcceptHeaders = false;
  envOptions.ServerAdmin = ServerAdmin;
  TChildOptions child =
      ChildRunFor(request, scriptFile, envOptions,
                  platform::QuoteArgument(HandlerPath) + " " + platform::QuoteArgument(scriptFile), TimeOut);
  child.CurrentDir = ScriptFolder(scriptFile);

  // An error of the run or of its answer (no memory left, say) goes on to
  // the CGI layer's status-500 page.
  TChildResult result = RunChild(std::move(child));
  switch (result.End) {
    // A pipe, the reader or the handler that could not be started gave no
    // output: an empty page. Once the server has gone (ModuleEnding) no one
    // reads the answer, which is made of what came.
    case TChildEnd::Ended:
    case TChildEnd::ModuleEnding:
    case TChildEnd::OutputPipeFailed:
    case TChildEnd::InputPipeFailed:
    case TChildEnd::ReaderFailed:
    case TChildEnd::StartFailed:
      OutputToResponse(std::move(result.Output), HandlerAnswer, ErrorPage, response);
      break;
    case TChildEnd::TimedOut:
      SetFailurePage(response, TimeOutPage);
      break;
    case TChildEnd::NotHeld:
      SetFailurePage(response, ErrorPage);
      break;
  }
  return response.ContentLength();
}
