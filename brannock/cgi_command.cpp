#include "brannock/cgi_command.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "cgi/sysutils.h"
#include "childrun/env_block.h"
#include "childrun/header_block.h"
#include "childrun/run_child.h"
#include "platform/platform.h"

namespace {

// The PHPRC value of every handler's environment: fixed, since a handler
// module has no setting for it.
const char* const HandlerPHPIniPath = "e:\\phpapp\\bin_gtk";

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// A "text/..." type, its name in any letter case.
bool IsTextType(const std::string& type) { return LowerCase(type.substr(0, 5)) == "text/"; }

// Moves `first` past the blanks and control characters that follow it and
// `last` back before those that precede it, reading the output in pieces
// (its end may lie in the file).
void TrimBlanksAndControls(const platform::HeldOutput& output, std::uint64_t& first, std::uint64_t& last) {
  char piece[4096];
  while (first < last) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, last - first));
    if (!output.Read(first, piece, n)) return;
    std::size_t i = 0;
    while (i < n && IsBlankOrControl(piece[i])) ++i;
    first += i;
    if (i < n) break;
  }
  while (last > first) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, last - first));
    if (!output.Read(last - n, piece, n)) return;
    std::size_t i = n;
    while (i > 0 && IsBlankOrControl(piece[i - 1])) --i;
    last -= n - i;
    if (i > 0) break;
  }
}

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
  // The header block ends in the part held in memory.
  const std::string_view memory = Output.Memory();
  const std::size_t separator = FindHeaderEnd(memory, separatorLength);
  // The content is the part of the output that the response sends: a large
  // output is neither copied nor held twice.
  if (separator == std::string::npos) {
    Response->SetContentType("text/html");
    const std::uint64_t size = Output.Size();
    Response->SetContent(std::move(Output), 0, size);
    return;
  }
  HeaderText = memory.substr(0, separator);
  TChildHeaders headers = ReadHeaderBlock(HeaderText);
  // The child's type and status are the answer's; without them the answer
  // is a page, status 200.
  const std::string type = headers.ContentType.value_or("text/html");
  std::uint64_t first = separator + separatorLength;
  std::uint64_t last = Output.Size();
  // A page's text goes without the blank lines around it; a binary body
  // (an image, an archive) keeps every byte.
  if (IsTextType(type)) TrimBlanksAndControls(Output, first, last);
  Response->SetContent(std::move(Output), first, last - first);
  Response->SetContentType(type);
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
    case TChildEnd::NotHeld:
      SetFailurePage(*Response, ErrorPage);
      return 0;
    default:
      // A handler that could not be started gave no output: an empty page.
      Output = std::move(result.Output);
      SplitOutput();
      return 0;
  }
}
