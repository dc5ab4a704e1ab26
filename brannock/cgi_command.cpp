#include "brannock/cgi_command.h"

#include <thread>
#include <utility>

#include "platform/platform.h"
#include "tessalin/env_block.h"

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Keeps what follows `from`, without the bytes 0 to 32 at either end; in
// place, so a large output is not copied.
void KeepTrimmed(std::string& s, std::size_t from) {
  std::size_t first = from;
  std::size_t last = s.size();
  while (first < last && IsBlankOrControl(s[first])) ++first;
  while (last > first && IsBlankOrControl(s[last - 1])) --last;
  s.erase(last);
  s.erase(0, first);
}

void AddHeaderLines(const std::string& HeaderText, TWebResponse& Response) {
  std::size_t pos = 0;
  while (pos < HeaderText.size()) {
    std::size_t end = HeaderText.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = HeaderText.size();
    const std::string line = HeaderText.substr(pos, end - pos);
    // CR LF counts as one line break.
    pos = end + 1;
    if (end < HeaderText.size() && HeaderText[end] == '\r' && pos < HeaderText.size() &&
        HeaderText[pos] == '\n')
      ++pos;
    // Empty lines and lines without a colon carry no header.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t valueStart = colon + 1;
    while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
    Response.CustomHeaders().emplace_back(line.substr(0, colon), line.substr(valueStart));
  }
}

}  // namespace

std::string ScriptFolder(const std::string& ScriptFile) {
  const std::size_t pos = platform::LastDelimiterPos(ScriptFile);
  if (pos == std::string::npos) return std::string();
  // A drive colon stays; a root delimiter stays; any other trailing
  // delimiter goes.
  if (ScriptFile[pos] == ':' || pos == 0) return ScriptFile.substr(0, pos + 1);
  if (platform::LastDelimiterPos(ScriptFile.substr(0, pos)) == pos - 1)
    return ScriptFile.substr(0, pos + 1);
  return ScriptFile.substr(0, pos);
}

void RunCGIProcess(const std::string& CommandLine, const std::string& CurrentDir,
                   const std::string& Environment, const std::string& Input,
                   std::string& Output) {
  Output.clear();
  platform::Handle outRead = platform::InvalidHandle, outWrite = platform::InvalidHandle;
  platform::Handle inRead = platform::InvalidHandle, inWrite = platform::InvalidHandle;
  if (!platform::CreatePipe(outRead, outWrite)) return;
  if (!platform::CreatePipe(inRead, inWrite)) {
    platform::CloseHandle(outRead);
    platform::CloseHandle(outWrite);
    return;
  }

  // Standard output and standard error share one pipe, so the child's
  // writes to both arrive in the order it made them.
  platform::Process child;
  const bool started = platform::StartProcess(CommandLine, Environment, CurrentDir, inRead,
                                              outWrite, outWrite, child);
  // Only the child may hold these ends now, so that the pipes end with it.
  platform::CloseHandle(outWrite);
  platform::CloseHandle(inRead);
  if (!started) {
    platform::CloseHandle(outRead);
    platform::CloseHandle(inWrite);
    return;
  }

  // The input goes in on its own thread: a child may write all its output
  // before it reads, or never read at all, and the reading must go on.
  std::thread writer([inWrite, &Input]() mutable {
    if (!Input.empty()) platform::WriteHandle(inWrite, Input.data(), Input.size());
    platform::CloseHandle(inWrite);
  });

  platform::ReadToEnd(outRead, Output);
  platform::CloseHandle(outRead);
  writer.join();

  // No time-out: the child is waited for once its output has ended, and
  // released, so that no zombie is left behind.
  platform::WaitForProcess(child, -1);
  platform::ReleaseProcess(child);
}

void TCGIExecutor::SplitOutput() {
  std::size_t sepLength = 0;
  const std::size_t sep = FindHeaderEnd(Output, sepLength);
  // The content moves into the response: a large output is not held twice.
  if (sep == std::string::npos) {
    Response->SetContentType("text/html");
    Response->SetContent(std::move(Output));
    return;
  }
  HeaderText = Output.substr(0, sep);
  KeepTrimmed(Output, sep + sepLength);
  Response->SetContent(std::move(Output));
  AddHeaderLines(HeaderText, *Response);
}

int TCGIExecutor::Execute(const std::string& ScriptFile) {
  if (BeforeExecute) BeforeExecute(*this);

  TEnvBlockOptions options;
  options.PHPSupport = true;
  options.PHPIniPath = "e:\\phpapp\\bin_gtk";
  options.AcceptHeaders = false;
  options.ServerAdmin = ServerAdmin;
  const std::string environment = BuildCGIEnvironment(*Request, ScriptFile, options);

  const std::string input = IsPostRequest(*Request) ? Request->Content() : Request->Query();
  const std::string commandLine =
      platform::QuoteArgument(HandlerPath) + " " + platform::QuoteArgument(ScriptFile);
  RunCGIProcess(commandLine, ScriptFolder(ScriptFile), environment, input, Output);
  SplitOutput();
  return 0;
}
