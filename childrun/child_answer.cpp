#include "childrun/child_answer.h"

#include <algorithm>
#include <utility>

#include "cgi/sysutils.h"
#include "childrun/header_block.h"

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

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

}  // namespace

TChildOptions ChildRunFor(const TWebRequest& request, const std::string& scriptPath,
                          const TEnvBlockOptions& envOptions, std::string commandLine,
                          std::int32_t timeOut) {
  TChildOptions child;
  child.Environment = BuildCGIEnvironment(request, scriptPath, envOptions);
  child.Input = ChildInput(request);
  child.CommandLine = std::move(commandLine);
  child.TimeOut = timeOut > 0 ? timeOut : -1;
  child.EndWithModule = true;
  return child;
}

void OutputToResponse(platform::HeldOutput output, const TAnswerRules& rules,
                      const std::string& errorPage, TWebResponse& response) {
  std::size_t separatorLength = 0;
  const std::string_view memory = output.Memory();
  const std::size_t separator = FindHeaderEnd(memory, separatorLength);
  if (separator == std::string::npos) {
    // A script that failed before its header (a syntax error, a die) wrote
    // no header block.
    if (rules.HeaderBlockRequired) {
      SetFailurePage(response, errorPage);
    } else {
      response.SetContentType("text/html");
      const std::uint64_t size = output.Size();
      response.SetContent(std::move(output), 0, size);
    }
    return;
  }
  TChildHeaders headers = ReadHeaderBlock(memory.substr(0, separator));
  const int status = AnswerStatus(headers);
  if (status == BadStatus) {
    SetFailurePage(response, errorPage);
    return;
  }
  const std::string type = headers.ContentType.value_or(rules.DefaultContentType);
  std::uint64_t first = separator + separatorLength;
  std::uint64_t last = output.Size();
  // A page's text goes without the blank lines around it; a binary body
  // (an image, an archive) keeps every byte.
  if (rules.TrimTextContent && IsTextType(type)) TrimBlanksAndControls(output, first, last);
  response.SetContentType(type);
  response.SetStatusCode(status);
  response.CustomHeaders() = std::move(headers.Lines);
  // The content is the part of the output that the response sends: a large
  // output is neither copied nor held twice.
  response.SetContent(std::move(output), first, last - first);
}

void SetFailurePage(TWebResponse& response, const std::string& page) {
  response.SetContent(page);
  response.SetStatusCode(500);
}
