// The names of the temporary files that the backends write beside a file
// before they give it its name (inside platform/ only).
#pragma once

#include <string>

namespace platform {

// The `n`-th temporary name of process `pid` for `path`: the path, ".tmp",
// the process id, "_" and `n`. Told apart from every other name by
// RemoveLeftTemporaries.
std::string TemporaryName(const std::string& path, unsigned long pid, unsigned n);

}  // namespace platform
