/*
 * Provides substring replacement and a read of the module's own environment through the platform
 * layer.
 */
#include "str_utils.h"

#include "platform/system.h"

std::string ReplaceAll(const std::string& s, const std::string& find,
                       const std::string& replacement) {
  // An empty pattern would match at every position without advancing, so the input is returned
  // unchanged.
  if (find.empty()) return s;
  std::string result;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = s.find(find, from);
    if (at == std::string::npos) break;
    result.append(s, from, at - from);
    result += replacement;
    // The search resumes past the match, so inserted text is never searched again: ReplaceAll("a",
    // "a", "aa") gives "aa".
    from = at + find.size();
  }
  result.append(s, from, std::string::npos);
  return result;
}

std::string GetEnv(const std::string& name) { return platform::GetEnvBuffered(name); }
