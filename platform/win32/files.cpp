/*
 * Win32 side of the file layer. It covers the module's own path and current folder, existence
 * checks, whole-file reads, chunked and positioned reads, copies and writes that only appear under
 * their final name, folder listings, and whole-file locks. Copies and writes go first to a name
 * from TemporaryName beside the target, with a per-function atomic counter so threads of one
 * process never pick the same name. A move then gives the file its final name. Every path is
 * passed to the ANSI ("A") calls as the system's 8-bit text.
 */
#include "platform/files.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/temporaries.h"
#include "platform/win32/shared.h"

namespace platform {

namespace {

// Reads until ReadFile gives 0 bytes. A pipe whose writer has closed reports its end as
// ERROR_BROKEN_PIPE, so that error counts as success too.
bool ReadAll(HANDLE h, std::string& out) {
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) return ::GetLastError() == ERROR_BROKEN_PIPE;
    if (n == 0) return true;
    out.append(buf, n);
  }
}

// A folder search, ended when it goes.
struct CloseSearch {
  void operator()(HANDLE h) const { ::FindClose(h); }
};
using Search = std::unique_ptr<void, CloseSearch>;

}  // namespace

// GetModuleFileNameA returns the buffer's full size when it truncates, so the buffer doubles (260,
// 520, 1040, ...) until the path is shorter than the buffer.
std::string ExecutablePath() {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string CurrentDirectory() {
  DWORD n = ::GetCurrentDirectoryA(0, nullptr);
  if (n == 0) return std::string();
  std::string buf(n, '\0');
  n = ::GetCurrentDirectoryA(n, buf.data());
  // The first call gives the size with its NUL and the second the length without it. If the folder
  // changed to a longer one between the two calls, the second call returns a size of at least
  // buf.size() and the result is empty.
  buf.resize(n < buf.size() ? n : 0);
  return buf;
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  DWORD attr = ::GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows names already ignore case, so the path either exists as given or yields nothing.
std::string FindFileIgnoringCase(const std::string& path) {
  return FileExists(path) ? path : std::string();
}

std::string ShortPathName(const std::string& path) {
  if (path.empty()) return std::string();
  char buf[260];
  DWORD n = ::GetShortPathNameA(path.c_str(), buf, sizeof buf);
  // A result of sizeof buf or more is the size that was needed, so a short name too long for 260
  // bytes gives the empty string.
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

bool CopyFileNew(const std::string& from, const std::string& to) {
  // A taken name costs no copy; the move below refuses one taken meanwhile.
  if (::GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  bool copied = false;
  // Only a name that is already taken leads to another attempt, up to 100 of them. Any other copy
  // failure ends the call at once.
  for (int attempt = 0; attempt < 100 && !copied; ++attempt) {
    tmp = TemporaryName(to, ::GetCurrentProcessId(), counter++);
    copied = ::CopyFileA(from.c_str(), tmp.c_str(), TRUE) != 0;
    const DWORD err = copied ? 0 : ::GetLastError();
    if (!copied && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
      ::DeleteFileA(tmp.c_str());  // what a copy that failed part-way left, if anything
      return false;
    }
  }
  if (!copied) return false;
  // Without MOVEFILE_REPLACE_EXISTING the move never goes over a file.
  if (::MoveFileExA(tmp.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0) return true;
  ::DeleteFileA(tmp.c_str());
  return false;
}

bool RemoveFile(const std::string& path) {
  return !path.empty() && ::DeleteFileA(path.c_str()) != 0;
}

ReadResult ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  if (path.empty()) return ReadResult::Missing;
  DWORD attr = ::GetFileAttributesA(path.c_str());
  // A folder reads as Missing, not Failed.
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return ReadResult::Missing;
  const Handle file = OpenForReading(path);
  if (!file.Valid()) {
    DWORD err = ::GetLastError();
    return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME)
               ? ReadResult::Missing
               : ReadResult::Failed;
  }
  if (!ReadAll(H(file.Get()), content)) {
    content.clear();
    return ReadResult::Failed;
  }
  return ReadResult::Ok;
}

Handle OpenForReading(const std::string& path) {
  // FILE_SHARE_DELETE lets a file held open here still be replaced by WriteFileAtomic's move.
  return Handle(FromH(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

bool ReadFileChunk(NativeHandle file, char* buffer, std::size_t size, std::size_t& count) {
  DWORD n = 0;
  // A request is capped at 1 GiB so that it fits a DWORD, and count may then be less than size.
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(H(file), buffer, want, &n, nullptr)) return false;
  count = n;
  return true;
}

// The position comes from the OVERLAPPED offset, not the file pointer. For example, offset
// 0x100000005 gives Offset 5 and OffsetHigh 1. A read at or past the end gives ERROR_HANDLE_EOF,
// which is turned into success with count 0.
bool ReadFileAt(NativeHandle file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& count) {
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(H(file), buffer, want, &n, &at)) {
    if (::GetLastError() != ERROR_HANDLE_EOF) return false;
    n = 0;
  }
  count = n;
  return true;
}

// The content is written to a new temporary file with no sharing and flushed before the move. A
// reader of `path` therefore sees either the old file or the whole new one.
bool WriteFileAtomic(const std::string& path, const std::string& content) {
  static std::atomic<unsigned> counter{0};
  Handle file;
  std::string tmp;
  for (int attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
    tmp = TemporaryName(path, ::GetCurrentProcessId(), counter++);
    file = Handle(FromH(::CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.Valid() && ::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (!file.Valid()) return false;
  bool ok = WriteHandle(file.Get(), content.data(), content.size());
  if (ok && !::FlushFileBuffers(H(file.Get()))) ok = false;
  if (!file.Close()) ok = false;
  if (ok) {
    // A reader that did not allow deletion holds the old file for a moment.
    ok = false;
    // The move is retried up to 100 times, 10 ms apart, and only on access or sharing errors. That
    // is about one second before the attempt is given up.
    for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
      ok = ::MoveFileExA(tmp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      if (!ok) {
        DWORD err = ::GetLastError();
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) break;
        ::Sleep(10);
      }
    }
  }
  // On any failure the temporary file is removed, and `path` keeps its old content.
  if (!ok) ::DeleteFileA(tmp.c_str());
  return ok;
}

// ---- folder search ------------------------------------------------------

std::vector<DirEntry> SearchDirectory(const std::string& folder) {
  std::vector<DirEntry> out;
  std::string pattern = folder;
  // An empty folder gives the pattern "*.*", which searches the current folder. A folder that
  // already ends in a delimiter gets no extra backslash.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') {
    pattern += '\\';
  }
  pattern += "*.*";
  WIN32_FIND_DATAA fd;
  const HANDLE first = ::FindFirstFileA(pattern.c_str(), &fd);
  if (first == INVALID_HANDLE_VALUE) return out;
  const Search search(first);
  do {
    DirEntry entry;
    entry.name = fd.cFileName;
    // Only the bits covered by the fa constants are kept from the system's attributes.
    entry.attributes = fd.dwFileAttributes &
                       (faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive);
    entry.size = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    FILETIME local;
    SYSTEMTIME st;
    // The time is shown in local time. If either conversion fails, lastWrite keeps its default.
    if (::FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local) &&
        ::FileTimeToSystemTime(&local, &st)) {
      entry.lastWrite.year = st.wYear;
      entry.lastWrite.month = st.wMonth;
      entry.lastWrite.day = st.wDay;
      entry.lastWrite.hour = st.wHour;
      entry.lastWrite.minute = st.wMinute;
      entry.lastWrite.second = st.wSecond;
    }
    out.push_back(entry);
  } while (::FindNextFileA(search.get(), &fd));
  return out;
}

// ---- locks --------------------------------------------------------------

FileLock LockFileExclusive(const std::string& lockPath) {
  // OPEN_ALWAYS creates the lock file when it is missing. LockFileEx without
  // LOCKFILE_FAIL_IMMEDIATELY waits until it gets the whole range. On failure the returned lock
  // holds no handle, and the file closes as `file` goes out of scope.
  FileLock lock;
  Handle file(FromH(::CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file.Valid()) return lock;
  OVERLAPPED ov;
  std::memset(&ov, 0, sizeof ov);
  if (!::LockFileEx(H(file.Get()), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &ov)) return lock;
  lock.handle_ = std::move(file);
  return lock;
}

void FileLock::Unlock() {
  if (handle_.Valid()) {
    OVERLAPPED ov;
    std::memset(&ov, 0, sizeof ov);
    ::UnlockFileEx(H(handle_.Get()), 0, MAXDWORD, MAXDWORD, &ov);
  }
  // The handle is closed even when the unlock fails, and closing it also releases the lock.
  handle_.Close();
}

}  // namespace platform
