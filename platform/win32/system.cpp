/*
 * Wraps Win32 calls for path delimiters, environment variables, the user's number separators and
 * text order, the registry's extension-to-content-type map, and a millisecond clock.
 */
#include "platform/system.h"

#include <windows.h>

#include <cstring>

namespace platform {

// Both a backslash and a drive colon end the folder part: "C:a.txt" gives 1.
std::size_t LastDelimiterPos(const std::string& path) { return path.find_last_of("\\:"); }

// ---- environment --------------------------------------------------------

std::string GetEnvBuffered(const std::string& name) {
  // Values of 4096 bytes or more come back empty, the same as an absent variable.
  char buf[4096];
  DWORD n = ::GetEnvironmentVariableA(name.c_str(), buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return std::string();  // absent, or the size it would need
  return std::string(buf, n);
}

std::string GetEnvWhole(const std::string& name) {
  std::string buf(256, '\0');
  for (;;) {
    DWORD n = ::GetEnvironmentVariableA(name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    // A short buffer makes the call return the size it needs, counting the NUL, so the next pass
    // fits. A value that grows between calls just goes round again.
    buf.resize(n);
  }
}

std::vector<std::string> EnvironmentStrings() {
  std::vector<std::string> out;
  LPCH block = ::GetEnvironmentStringsA();
  if (block == nullptr) return out;
  // The block is a run of NUL-terminated strings that ends with an empty one.
  for (const char* p = block; *p; p += std::strlen(p) + 1) out.emplace_back(p);
  ::FreeEnvironmentStringsA(block);
  return out;
}

// ---- locale -------------------------------------------------------------

NumberFormat UserNumberFormat() {
  NumberFormat f;
  char buf[8];
  // A result of 2 is one character plus its NUL, so only single-character separators are taken;
  // longer ones or failed lookups keep NumberFormat's defaults.
  if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, sizeof buf) == 2) {
    f.thousandSeparator = buf[0];
  }
  if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) == 2) {
    f.decimalSeparator = buf[0];
  }
  return f;
}

int CompareTextLocale(const std::string& a, const std::string& b) {
  int r = ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                           b.data(), static_cast<int>(b.size()));
  // If CompareStringA fails, this falls back to case-insensitive byte order and gives -1, 0 or 1.
  if (r == 0) return _stricmp(a.c_str(), b.c_str()) < 0 ? -1 : (_stricmp(a.c_str(), b.c_str()) > 0);
  // CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN are 1, 2 and 3, so this also gives -1, 0 or
  // 1.
  return r - CSTR_EQUAL;
}

std::vector<std::pair<std::string, std::string>> RegisteredContentTypes() {
  std::vector<std::pair<std::string, std::string>> out;
  char name[256];
  for (DWORD index = 0;; ++index) {
    DWORD len = sizeof name;
    LONG r = ::RegEnumKeyExA(HKEY_CLASSES_ROOT, index, name, &len, nullptr, nullptr, nullptr, nullptr);
    // A key name longer than the buffer is skipped by moving on to the next index.
    if (r == ERROR_MORE_DATA) continue;
    if (r != ERROR_SUCCESS) break;
    // Only extension keys are read, and those start with a dot.
    if (name[0] != '.') continue;
    HKEY key;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
    char value[256];
    // One byte is held back so the value can be NUL-terminated even when it is stored without one.
    DWORD type = 0, size = sizeof value - 1;
    if (::RegQueryValueExA(key, "Content Type", nullptr, &type, reinterpret_cast<LPBYTE>(value),
                           &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      value[size] = '\0';
      std::string ext(name, len);
      for (char& c : ext) {
        // The extension is lowercased in ASCII only: ".TXT" gives ".txt".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      std::string contentType(value);
      if (!contentType.empty()) out.emplace_back(ext, contentType);
    }
    ::RegCloseKey(key);
  }
  return out;
}

// ---- the process's end and the clock -------------------------------------

DeferTermination::DeferTermination() {}
DeferTermination::~DeferTermination() {}

// GetTickCount64 counts milliseconds since the system started and does not wrap the way a 32-bit
// count would.
std::int64_t TickCountMs() { return static_cast<std::int64_t>(::GetTickCount64()); }

}  // namespace platform
