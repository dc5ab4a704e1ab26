// What the Perl and the handler module share around a child run: its set-up
// for a request, and the answer made from what the child wrote.
#pragma once

#include <cstdint>
#include <string>

#include "cgi/http_app.h"
#include "childrun/env_block.h"
#include "childrun/run_child.h"
#include "platform/held_output.h"

// How a module makes its answer of its child's output: where the two
// modules differ.
struct TAnswerRules {
  // The content type when the child sends none; empty: the answer has none.
  const char* DefaultContentType;
  // A text content ("text/...", letter case ignored) goes without the blanks
  // and control characters at its ends; any other as the child wrote it.
  bool TrimTextContent;
  // An output without a header block is no CGI answer: status 500 with the
  // error page. Otherwise it is the content whole, as "text/html".
  bool HeaderBlockRequired;
};

// The run of `commandLine` for the request: the CGI environment block for
// `scriptPath`, the child's input (the body of a POST, else the query), a
// time-out of `timeOut` milliseconds when above 0 (else none), and the
// child's tree ended with the module, so that a server that gives up on the
// request leaves no child behind. The child starts in the module's own
// folder unless CurrentDir is set.
TChildOptions ChildRunFor(const TWebRequest& request, const std::string& scriptPath,
                          const TEnvBlockOptions& envOptions, std::string commandLine,
                          std::int32_t timeOut);

// Splits a finished child's output at its first empty line (which must lie
// in the part held in memory, within HeaderBlockLimit) and fills the
// response: status and content type from the child's lines (a client
// redirect without a status is 302), every other header line as a custom
// header, the rest as the content, sent from where it is held. A status
// that no final answer has gives status 500 with `errorPage`.
void OutputToResponse(platform::HeldOutput output, const TAnswerRules& rules,
                      const std::string& errorPage, TWebResponse& response);

// A failed run's answer: `page` as the content, status 500.
void SetFailurePage(TWebResponse& response, const std::string& page);
