// Sets variables of the test's own environment for one test and puts the old
// values back afterwards, so that a request can be built in-process.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace proctest {

inline void PutEnv(const std::string& name, const std::string* value) {
#ifdef _WIN32
  // An empty value removes the variable.
  _putenv((name + "=" + (value ? *value : std::string())).c_str());
#else
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
#endif
}

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      PutEnv(it->first, it->second.first ? &it->second.second : nullptr);
  }

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    PutEnv(name, &value);
  }
  void Unset(const std::string& name) {
    Save(name);
    PutEnv(name, nullptr);
  }

 private:
  void Save(const std::string& name) {
    const std::string old = platform::GetEnvWhole(name);
    saved_.push_back({name, {!old.empty(), old}});
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// Every request variable that the environment block reads, with and without
// the HTTP_ prefix, so that a test starts from none of them.
inline void ClearRequestVariables(ScopedEnv& env) {
  for (const char* name :
       {"URL", "PATH_TRANSLATED", "HTTP_HOST", "HOST", "REQUEST_METHOD", "QUERY_STRING",
        "HTTP_CONTENT_TYPE", "CONTENT_TYPE", "HTTP_CONTENT_LENGTH", "CONTENT_LENGTH",
        "SERVER_PROTOCOL", "SERVER_PORT", "REMOTE_ADDR", "REMOTE_HOST", "HTTP_DATE", "DATE",
        "HTTP_CACHE_CONTROL", "CACHE_CONTROL", "HTTP_ACCEPT", "ACCEPT", "HTTP_FROM", "FROM",
        "HTTP_IF_MODIFIED_SINCE", "IF_MODIFIED_SINCE", "HTTP_REFERER", "REFERER",
        "HTTP_CONTENT_ENCODING", "CONTENT_ENCODING", "HTTP_CONTENT_VERSION", "CONTENT_VERSION",
        "HTTP_DERIVED_FROM", "DERIVED_FROM", "HTTP_EXPIRES", "EXPIRES", "HTTP_TITLE", "TITLE",
        "HTTP_CONNECTION", "CONNECTION", "HTTP_AUTHORIZATION", "AUTHORIZATION",
        "ACCEPT-LANGUAGE", "ACCEPT-ENCODING", "HTTP_ACCEPT_LANGUAGE", "HTTP_ACCEPT_ENCODING",
        "HTTP_USER_AGENT", "USER_AGENT", "HTTP_COOKIE", "COOKIE"})
    env.Unset(name);
}

}  // namespace proctest
