// Runs a built program as the server would: in a fixture folder, with a
// given environment and standard input, through the platform layer (so it
// works natively and under Wine).
#pragma once

#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "platform/held_output.h"

class TWebResponse;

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
  // The names in the folder `rel`, sorted; read with std::filesystem, so that
  // what a test sees there does not lean on the platform layer it checks.
  std::vector<std::string> List(const std::string& rel = "") const;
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

// An environment block of `entries` ("NAME=value") in their order: each
// ended by a NUL, then one NUL more.
std::string Block(const std::vector<std::string>& entries);

// The environment block of `env` as Run gives it to a program.
std::string EnvironmentBlock(const Env& env);

// `text` in double quotes: one argument of a command line, blanks and all
// (for a text without a double quote of its own).
std::string Quoted(const std::string& text);

// `text` with every `from` replaced by `to`, left to right; spelt out here so
// that an expectation built with it leans on no routine of the modules.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// The lines of `text`, each ended by CR LF, without their ends; a last line
// that has none comes back with "<<unterminated>>" in front.
std::vector<std::string> CrLfLines(const std::string& text);

// True when `text` holds none of "&", "<", ">" and the double quote: it then
// stands in a page's text as it is, with no escaping to compute.
bool IsPlainText(const std::string& text);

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

  // The value of the first header called `name` (letter case counts);
  // std::nullopt when the response has none of that name.
  std::optional<std::string> Header(const std::string& name) const;
};
CgiOutput ParseCgi(const std::string& output);

// What SendResponse writes of `response`: with `withHeaders` (SERVER_PROTOCOL
// set) the header block, then the content, the part held in a file too.
std::string SentText(const TWebResponse& response, bool withHeaders);

// A file of a fixture that exists but cannot be read, for as long as this
// lives. Windows: a writer holds it open, and a reader that shares a file
// with readers only cannot open it. POSIX: it has no read permission; where
// that does not stop a reader (root), the path is /proc/self/mem, which
// exists and fails at its first read. Path() is empty where neither stops a
// reader here.
class UnreadableFile {
 public:
  UnreadableFile(Fixture& fx, const std::string& rel, const std::string& content);
  ~UnreadableFile();
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string file_;  // the fixture's file
  std::string path_;
  std::ofstream writer_;
};

}  // namespace proctest
