#include "platform/system.h"

#include <locale.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/files.h"
#include "platform/posix/shared.h"

extern char** environ;

namespace platform {

std::size_t LastDelimiterPos(const std::string& path) { return path.rfind('/'); }

// ---- environment --------------------------------------------------------

std::string GetEnvBuffered(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::string();
  std::size_t len = std::strlen(v);
  if (len >= 4096) return std::string();  // would not fit the buffer with its NUL
  return std::string(v, len);
}

std::string GetEnvWhole(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::vector<std::string> EnvironmentStrings() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

// ---- locale -------------------------------------------------------------

// Read through setlocale and localeconv: in a statically linked program a
// locale object made by newlocale answers nl_langinfo_l with the "C"
// values. LC_NUMERIC is set back at once, so that number formatting
// elsewhere keeps what it had; for that moment it changes for the whole
// process, so the first call comes while no other thread formats numbers.
NumberFormat UserNumberFormat() {
  static const NumberFormat format = [] {
    NumberFormat f;
    const char* current = ::setlocale(LC_NUMERIC, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    if (::setlocale(LC_NUMERIC, "") != nullptr) {
      const struct lconv* conv = ::localeconv();
      const char* thousands = conv->thousands_sep;
      const char* decimal = conv->decimal_point;
      if (thousands && thousands[0] && !thousands[1]) f.thousandSeparator = thousands[0];
      if (decimal && decimal[0] && !decimal[1]) f.decimalSeparator = decimal[0];
      ::setlocale(LC_NUMERIC, previous.c_str());
    }
    return f;
  }();
  return format;
}

namespace {

// The collation the environment selects, as newlocale(LC_COLLATE, "") reads
// it; null when that is the byte order of "C" (named so, or no usable name).
locale_t UserCollation() {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && v[0] != '\0') {
      name = v;
      break;
    }
  }
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
    return static_cast<locale_t>(0);
  }
  return ::newlocale(LC_COLLATE_MASK, "", static_cast<locale_t>(0));
}

}  // namespace

int CompareTextLocale(const std::string& a, const std::string& b) {
  static const locale_t collate = UserCollation();
  int r;
  if (collate == static_cast<locale_t>(0)) {
    // Byte order, as strcmp on the folded names: a name ends at its first
    // NUL, bytes compare unsigned. Equal bytes fold alike, so only a
    // difference needs folding.
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    for (r = 0;; ++pa, ++pb) {
      unsigned char ca = static_cast<unsigned char>(*pa);
      unsigned char cb = static_cast<unsigned char>(*pb);
      if (ca == cb) {
        if (ca == 0) break;
        continue;
      }
      ca = static_cast<unsigned char>(FoldAscii(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(FoldAscii(static_cast<char>(cb)));
      if (ca != cb) {
        r = ca < cb ? -1 : 1;
        break;
      }
    }
  } else {
    // Folded into buffers kept from call to call: a sort makes many calls.
    thread_local std::string fa, fb;
    fa.assign(a);
    fb.assign(b);
    for (char& c : fa) c = FoldAscii(c);
    for (char& c : fb) c = FoldAscii(c);
    r = ::strcoll_l(fa.c_str(), fb.c_str(), collate);
  }
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::vector<std::pair<std::string, std::string>> RegisteredContentTypes() {
  std::vector<std::pair<std::string, std::string>> out;
  std::string text;
  if (ReadWholeFile("/etc/mime.types", text) != ReadResult::Ok) return out;
  // Each line: a type, then its extensions, separated by blanks; "#" starts
  // a comment.
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (eol == nullptr) eol = end;
    const char* stop = static_cast<const char*>(std::memchr(p, '#', static_cast<std::size_t>(eol - p)));
    if (stop == nullptr) stop = eol;
    const char* type = nullptr;
    const char* typeEnd = nullptr;
    while (p < stop) {
      while (p < stop && IsBlank(*p)) ++p;
      const char* word = p;
      while (p < stop && !IsBlank(*p)) ++p;
      if (p == word) break;
      if (type == nullptr) {
        type = word;
        typeEnd = p;
        continue;
      }
      std::string ext(static_cast<std::size_t>(p - word) + 1, '.');
      for (std::size_t i = 1; i < ext.size(); ++i) ext[i] = FoldAscii(word[i - 1]);
      out.emplace_back(std::move(ext), std::string(type, typeEnd));
    }
    p = eol + 1;
  }
  return out;
}

// ---- the process's end and the clock -------------------------------------

DeferTermination::DeferTermination() {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int sig : EndingSignals) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  for (unsigned k = 0; k < std::size(EndingSignals); ++k) {
    if (sigismember(&before, EndingSignals[k]) == 1) blockedBefore_ |= 1u << k;
  }
}

DeferTermination::~DeferTermination() {
  // A signal that came meanwhile acts as this returns, unless an enclosing
  // scope still waits.
  sigset_t ending;
  sigemptyset(&ending);
  for (unsigned k = 0; k < std::size(EndingSignals); ++k) {
    if ((blockedBefore_ & (1u << k)) == 0) sigaddset(&ending, EndingSignals[k]);
  }
  ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

std::int64_t TickCountMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
