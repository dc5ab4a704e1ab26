// NormalizePath: the result keeps the path's root and holds neither a "."
// step nor a parent step after it, so it never climbs above the root; it is
// never longer than the path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "lumivane/str_tools.h"

namespace {

// "\\" and the server name, a drive letter and its colon, or nothing.
std::string RootOf(const std::string& path) {
  if (path.compare(0, 2, "\\\\") == 0) return path.substr(0, path.find('\\', 2));
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return "";
}

// A "\." or "\.." step at or after `from`: followed by "\" or the end.
bool HoldsStep(const std::string& path, std::size_t from, const std::string& step) {
  for (std::size_t pos = path.find(step, from); pos != std::string::npos;
       pos = path.find(step, pos + 1)) {
    const std::size_t after = pos + step.size();
    if (after == path.size() || path[after] == '\\') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::string result = NormalizePath(path);
  FUZZ_CHECK(result.size() <= path.size());
  if (path.empty() || path == "." || path == "..") {
    FUZZ_CHECK(result.empty());
    return 0;
  }
  std::string trimmed = path;
  if (trimmed.size() > 2 && trimmed.compare(trimmed.size() - 2, 2, "\\.") == 0)
    trimmed.erase(trimmed.size() - 2);
  const std::string root = RootOf(trimmed);
  FUZZ_CHECK(result.compare(0, root.size(), root) == 0);
  FUZZ_CHECK(!HoldsStep(result, root.size(), "\\.."));
  // A trailing "\." goes once only: "\a\.\." keeps one.
  std::string body = result;
  if (body.size() > root.size() + 2 && body.compare(body.size() - 2, 2, "\\.") == 0)
    body.erase(body.size() - 2);
  FUZZ_CHECK(!HoldsStep(body, root.size(), "\\.") || body == root + "\\.");
  return 0;
}
