// Command-line splitting shared by both backends: the rules of a Windows
// program's start-up code, so that a POSIX child gets the arguments a Windows
// child would.
#include "platform/command_line.h"

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string cur;
  bool inArg = false, inQuote = false;
  const std::size_t n = commandLine.size();
  std::size_t i = 0;
  while (i < n) {
    char c = commandLine[i];
    if ((c == ' ' || c == '\t') && !inQuote) {
      if (inArg) {
        args.push_back(cur);
        cur.clear();
        inArg = false;
      }
      ++i;
      continue;
    }
    inArg = true;
    if (c == '\\') {
      std::size_t k = 0;
      while (i < n && commandLine[i] == '\\') {
        ++k;
        ++i;
      }
      if (i < n && commandLine[i] == '"') {
        cur.append(k / 2, '\\');
        if (k % 2 == 1) {
          cur += '"';
          ++i;
        }
        // with an even count the quote is handled on the next round
      } else {
        cur.append(k, '\\');
      }
    } else if (c == '"') {
      inQuote = !inQuote;
      ++i;
    } else {
      cur += c;
      ++i;
    }
  }
  if (inArg) args.push_back(cur);
  return args;
}

std::string QuoteArgument(const std::string& arg) {
  std::string out = "\"";
#ifdef _WIN32
  out += arg;
#else
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a double quote.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
#endif
  out += '"';
  return out;
}

bool NeedsQuotes(const std::string& arg) {
#ifdef _WIN32
  return arg.find(' ') != std::string::npos;
#else
  return arg.find_first_of(" \t\"") != std::string::npos;
#endif
}

}  // namespace platform
