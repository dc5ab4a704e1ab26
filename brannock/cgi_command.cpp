#include "brannock/cgi_command.h"

#include <utility>

#include "childrun/env_block.h"
#include "childrun/header_block.h"
#include "childrun/run_child.h"
#include "platform/platform.h"

namespace {

// The PHPRC value of every handler's environment: fixed, since a handler
// module has no setting for it.
const char* const HandlerPHPIniPath = "e:\\phpapp\\bin_gtk";

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

void SetFailurePage(TWebResponse& response, const char* page) {
  response.SetStatusCode(500);
  response.SetContent(page);
}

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

void TCGIExecutor::SplitOutput() {
  std::size_t separatorLength = 0;
  const std::string_view output = Output.View();
  const std::size_t separator = FindHeaderEnd(output, separatorLength);
  // The content is the part of the output that the response sends: a large
  // output is neither copied nor held twice.
  if (separator == std::string::npos) {
    Response->SetContentType("text/html");
    Response->SetContent(std::move(Output), 0, output.size());
    return;
  }
  HeaderText = output.substr(0, separator);
  std::size_t first = separator + separatorLength;
  std::size_t last = output.size();
  while (first < last && IsBlankOrControl(output[first])) ++first;
  while (last > first && IsBlankOrControl(output[last - 1])) --last;
  Response->SetContent(std::move(Output), first, last - first);
  TChildHeaders headers = ReadHeaderBlock(HeaderText);
  // The child's type and status are the answer's; without them the answer
  // is a page, status 200.
  Response->SetContentType(headers.ContentType.value_or("text/html"));
  Response->SetStatusCode(AnswerStatus(headers));
  auto& custom = Response->CustomHeaders();
  for (auto& line : headers.Lines) custom.push_back(std::move(line));
}

int TCGIExecutor::Execute(const std::string& scriptFile) {
  if (BeforeExecute) BeforeExecute(*this);

  TEnvBlockOptions envOptions;
  envOptions.PHPSupport = true;
  envOptions.PHPIniPath = HandlerPHPIniPath;
  envOptions.AcceptHeaders = false;
  envOptions.ServerAdmin = ServerAdmin;
  TChildOptions child;
  child.Environment = BuildCGIEnvironment(*Request, scriptFile, envOptions);
  child.Input = ChildInput(*Request);
  child.CommandLine = platform::QuoteArgument(HandlerPath) + " " + platform::QuoteArgument(scriptFile);
  child.CurrentDir = ScriptFolder(scriptFile);
  child.TimeOut = TimeOut > 0 ? TimeOut : -1;
  // A server that gives up on the request ends the module: the handler
  // must not stay behind.
  child.EndWithModule = true;

  TChildResult result = RunChild(std::move(child));
  switch (result.End) {
    case TChildEnd::TimedOut:
      SetFailurePage(*Response, TimeOutPage);
      return 0;
    case TChildEnd::OutOfMemory:
      SetFailurePage(*Response, ErrorPage);
      return 0;
    default:
      // A handler that could not be started gave no output: an empty page.
      Output = std::move(result.Output);
      SplitOutput();
      return 0;
  }
}
