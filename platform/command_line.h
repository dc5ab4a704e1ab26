// Command lines: split as a Windows program's start-up code splits them, and
// quoted for that splitter.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Splits a command line the way a Windows program's start-up code splits it:
// blanks and tabs separate, double quotes group and are dropped, backslashes
// before a double quote escape it.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// `arg` in double quotes for a command line, so that the child gets it back
// as one argument. Windows: the text as it stands between the quotes (a
// Windows file name holds no double quote). POSIX, where a name may hold
// one: a double quote inside becomes \", and the backslashes before it or
// before the closing quote are doubled, as SplitCommandLine reads them.
std::string QuoteArgument(const std::string& arg);

// True when `arg` must be quoted to stay one argument: it holds a blank
// (POSIX: also a tab or a double quote).
bool NeedsQuotes(const std::string& arg);

}  // namespace platform
