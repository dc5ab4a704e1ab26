// Runs a built program as the server would: in a fixture folder, with a
// given environment and standard input, through the platform layer (so it
// works natively and under Wine).
#pragma once

#include <map>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace proctest {

// Path of a built program of this build ("lumivane", "cgi_child", ...).
std::string ProgramPath(const std::string& name);

// A fresh, empty folder, removed with everything in it on destruction.
class Fixture {
 public:
  Fixture();
  ~Fixture();
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  // The folder (no trailing delimiter), or a path inside it; `rel` may use
  // "/" as separator, the result uses the platform's delimiter.
  std::string Path(const std::string& rel = "") const;
  void MakeDir(const std::string& rel);
  void WriteFile(const std::string& rel, const std::string& content);
  std::string ReadFile(const std::string& rel) const;  // empty when missing
  bool Exists(const std::string& rel) const;
  // Copies a built program into the fixture as `rel` (default: its own
  // file name at the top); returns the copy's full path.
  std::string CopyProgram(const std::string& name, const std::string& rel = "");

 private:
  std::string root_;
};

struct Result {
  bool started = false;
  bool timedOut = false;  // not ended within the time-out (then ended by force)
  int exitCode = -1;      // the child's exit code once it ended by itself
  std::string output;  // everything written to standard output and error
};

using Env = std::vector<std::pair<std::string, std::string>>;

// The environment block of `env` as Run gives it to a program.
std::string EnvironmentBlock(const Env& env);

// Runs `exe` with `args` appended to its quoted path, an environment of
// exactly `env` (plus PATH, SystemRoot, WINDIR and COMSPEC from the test's own
// environment unless `env` sets them), `input` on standard input, in
// `cwd` (empty: the exe's folder), as the modules run their children.
// Waits at most timeoutMs.
Result Run(const std::string& exe, const Env& env, const std::string& input = "",
           const std::string& args = "", const std::string& cwd = "",
           int timeoutMs = 60000);

// Under Wine a child's environment holds, after the block it was given, a run
// of variables that Wine adds (WINEDATADIR, WINELOADER, ..., SystemDrive) and
// SystemRoot, which Wine moves there even when the block has it. Drops that
// run from a listing of a child's environment ("\n"-ended lines, so CR LF
// lines too). Natively and on Windows itself the text comes back unchanged.
// So under Wine an expected listing leaves SystemRoot out.
std::string WithoutWineVariables(const std::string& text);

// True in the Windows build when it runs under Wine.
bool UnderWine();

// True when the locale `name` is there to be used (POSIX: it is generated).
bool LocaleInstalled(const char* name);

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// The variables of a form posted from the server's own pages, as a browser
// sends them: HTTP_ORIGIN names the request's host (HTTP_HOST, set to
// "localhost" when `env` has none). A variable `env` sets already stays.
Env FromOwnPage(Env env);

// The variables of a post: `sender`'s (an Origin, a Referer or neither)
// when given, else those of the server's own page.
Env PostedBy(Env env, const Env* sender);

// The bytes held as a child's output is held.
platform::HeldOutput Bytes(std::string_view text);

// A CGI response split at "Content:" CR LF CR LF.
struct CgiOutput {
  std::string status;                       // "Status: " line value, e.g. "200 OK"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, status excluded
  std::string body;
  bool wellFormed = false;
};
CgiOutput ParseCgi(const std::string& output);

}  // namespace proctest
