// platform::SplitCommandLine: arguments quoted the way a Windows program's
// start-up code reads them split back into themselves; any line splits into
// no more arguments than it has words.
//
// Input: a command line to split; the same bytes, split at NUL, are also the
// arguments of the round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/command_line.h"

namespace {

// Blanks, tabs and quotes inside quotes; backslashes doubled only where a
// quote follows them.
std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> args = platform::SplitCommandLine(line);
  std::size_t total = 0;
  for (const std::string& a : args) total += a.size();
  FUZZ_CHECK(total <= line.size());
  FUZZ_CHECK(args.size() <= line.size() / 2 + 1);

  std::vector<std::string> wanted;
  std::string joined;
  for (std::size_t pos = 0;;) {
    const std::size_t nul = line.find('\0', pos);
    wanted.push_back(line.substr(pos, nul == std::string::npos ? std::string::npos : nul - pos));
    if (!joined.empty()) joined += ' ';
    joined += Quote(wanted.back());
    if (nul == std::string::npos) break;
    pos = nul + 1;
  }
  FUZZ_CHECK(platform::SplitCommandLine(joined) == wanted);
  return 0;
}
