// Temporary files beside a file, shared by both backends.
#include "platform/temporaries.h"

#include <string_view>

#include "platform/files.h"
#include "platform/system.h"

namespace platform {

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A name that TemporaryName gives: a name, ".tmp", digits, "_", digits. A
// handler module's file ends in ".exe" and modules.dat in ".dat", so
// neither is ever taken for one.
bool IsTemporaryName(std::string_view name) {
  const std::size_t mark = name.rfind(".tmp");
  if (mark == std::string_view::npos || mark == 0) return false;
  const std::string_view tail = name.substr(mark + 4);
  const std::size_t cut = tail.find('_');
  return cut != std::string_view::npos && AllDigits(tail.substr(0, cut)) && AllDigits(tail.substr(cut + 1));
}

}  // namespace

std::string TemporaryName(const std::string& path, unsigned long pid, unsigned n) {
  return path + ".tmp" + std::to_string(pid) + "_" + std::to_string(n);
}

void RemoveLeftTemporaries(const std::string& path) {
  const std::size_t delim = LastDelimiterPos(path);
  const std::string folder = delim == std::string::npos ? std::string() : path.substr(0, delim + 1);
  for (const DirEntry& entry : SearchDirectory(folder)) {
    if ((entry.attributes & faDirectory) == 0 && IsTemporaryName(entry.name)) RemoveFile(folder + entry.name);
  }
}

}  // namespace platform
