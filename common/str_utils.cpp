#include "str_utils.h"

#include "platform/platform.h"

std::string ReplaceAll(const std::string& S, const std::string& Find,
                       const std::string& Replacement) {
  if (Find.empty()) return S;
  std::string result;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = S.find(Find, from);
    if (at == std::string::npos) break;
    result.append(S, from, at - from);
    result += Replacement;
    from = at + Find.size();
  }
  result.append(S, from, std::string::npos);
  return result;
}

std::string GetEnv(const std::string& Name) { return platform::GetEnvBuffered(Name); }
