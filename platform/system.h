// What the system is like: its delimiters and its text, the environment,
// the user's locale, the registered content types, the ending signals and
// the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// ---- delimiters ---------------------------------------------------------

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// The characters at which a URL's path is cut into its folder and its last
// name. Windows: "/", and "\" and ":", which no Windows name holds; POSIX:
// "/" alone, a "\" or a ":" being an ordinary character of a name there.
#ifdef _WIN32
inline constexpr char UrlDelimiters[] = "/\\:";
#else
inline constexpr char UrlDelimiters[] = "/";
#endif

// Position of the last path delimiter of `path` (Windows: backslash or colon;
// POSIX: slash, a backslash being an ordinary character), or std::string::npos.
std::size_t LastDelimiterPos(const std::string& path);

// ---- text ---------------------------------------------------------------

// The system's 8-bit text (file names, settings, request values). POSIX:
// UTF-8. Windows: the ANSI code page, which the pages declare as ISO-8859-1.
// PageCharset is the name that the framed pages declare in their <meta>;
// UnframedPageContentType the Content-Type of the one page without the
// frame (the text viewer's), which names the character set only on POSIX.
#ifdef _WIN32
inline constexpr bool TextIsUtf8 = false;
inline constexpr char PageCharset[] = "iso-8859-1";
inline constexpr char UnframedPageContentType[] = "text/html";
#else
inline constexpr bool TextIsUtf8 = true;
inline constexpr char PageCharset[] = "utf-8";
inline constexpr char UnframedPageContentType[] = "text/html; charset=utf-8";
#endif

// ---- environment --------------------------------------------------------

// One variable through a 4096-byte buffer: a value of up to 4095 characters
// comes back whole, a longer one and an absent one give the empty string.
std::string GetEnvBuffered(const std::string& name);

// One variable, whole, however long; empty when absent.
std::string GetEnvWhole(const std::string& name);

// The entries of the process environment block, "name=value" as stored, in
// the block's order.
std::vector<std::string> EnvironmentStrings();

// ---- locale -------------------------------------------------------------

struct NumberFormat {
  char thousandSeparator = ',';
  char decimalSeparator = '.';
};

// The user's number separators (Windows: the user locale; POSIX: LC_NUMERIC
// of the environment, "," and "." where the locale has none).
// POSIX: the first call sets LC_NUMERIC for a moment, so it must come while
// no other thread formats numbers.
NumberFormat UserNumberFormat();

// Compares two names without regard to letter case by the user's collation;
// <0, 0, >0.
int CompareTextLocale(const std::string& a, const std::string& b);

// Content types registered on the machine, as (extension with its dot, in
// lower case, type) pairs. Windows: the "Content Type" values of the
// registry's file-extension keys; POSIX: /etc/mime.types. Empty when the
// source is missing or unreadable.
std::vector<std::pair<std::string, std::string>> RegisteredContentTypes();

// ---- the process's end and the clock -------------------------------------

// While one lives, the signals by which a server ends a CGI program
// (SIGTERM, SIGINT, SIGHUP) wait: one that arrives takes effect once the
// last of them goes, as it would have, so that a step that must be whole is
// done before the process ends. For a process of one thread. Windows: no
// such signal reaches a CGI program (a server ends it with TerminateProcess,
// which nothing can defer), so nothing waits.
class DeferTermination {
 public:
  DeferTermination();
  ~DeferTermination();
  DeferTermination(const DeferTermination&) = delete;
  DeferTermination& operator=(const DeferTermination&) = delete;

 private:
  unsigned blockedBefore_ = 0;  // POSIX: the signals already waiting before this one
};

// Milliseconds from a monotonic clock.
std::int64_t TickCountMs();

}  // namespace platform
