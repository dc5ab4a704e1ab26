#include "str_tools.h"

#include <cstddef>

#include "cgi/escape.h"

std::string HtmlEscape(const std::string& s) { return Escape(s, EscapeContext::ListingText); }

namespace {

// Length of the root: "\\" and the server name, a drive letter and its
// colon, or nothing.
std::size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    const std::size_t next = path.find('\\', 2);
    return next == std::string::npos ? path.size() : next;
  }
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

// Position of the first "\.." at or after `from` that is followed by "\" or
// by the end, or npos.
std::size_t FindParentStep(const std::string& path, std::size_t from) {
  for (std::size_t pos = path.find("\\..", from); pos != std::string::npos;
       pos = path.find("\\..", pos + 1)) {
    if (pos + 3 == path.size() || path[pos + 3] == '\\') return pos;
  }
  return std::string::npos;
}

}  // namespace

std::string NormalizePath(const std::string& path) {
  if (path.empty() || path == "." || path == "..") return "";
  std::string r = path;
  if (r.size() > 2 && r.compare(r.size() - 2, 2, "\\.") == 0) r.erase(r.size() - 2);

  const std::size_t root = RootLength(r);
  const std::string rest = r.substr(root);
  if (rest == "\\" || rest == "\\.") return r.substr(0, root) + "\\";

  for (std::size_t pos = r.find("\\.\\", root); pos != std::string::npos;
       pos = r.find("\\.\\", root)) {
    r.erase(pos, 2);
  }

  for (std::size_t step = FindParentStep(r, root); step != std::string::npos;
       step = FindParentStep(r, root)) {
    // The segment before the step goes with it; at the root only the step
    // itself goes.
    const std::size_t before = step > root ? r.rfind('\\', step - 1) : std::string::npos;
    if (before != std::string::npos && before >= root) {
      r.erase(before, step + 3 - before);
    } else {
      const bool slashAfter = step + 3 < r.size();
      r.erase(step + 1, slashAfter ? 3 : 2);
    }
  }
  return r;
}

std::string ReplaceChar(const std::string& s, char from, char to) {
  std::string out = s;
  for (char& c : out) {
    if (c == from) c = to;
  }
  return out;
}

std::string SlashToBackslash(const std::string& s) { return ReplaceChar(s, '/', '\\'); }

std::string BackslashToSlash(const std::string& s) { return ReplaceChar(s, '\\', '/'); }
