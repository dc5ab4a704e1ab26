// Win32 backend. Handles made here are never inheritable; a child gets
// inheritable copies of its three standard handles only, made for the one
// CreateProcessA call and handed over through an explicit inherit list.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/temporaries.h"

namespace platform {

namespace {

// Turns the integer-sized NativeHandle back into a Win32 HANDLE; the value passes through
// unchanged.
HANDLE H(NativeHandle h) { return reinterpret_cast<HANDLE>(h); }
NativeHandle FromH(HANDLE h) {
  // Win32 uses two failure values: CreateFile returns INVALID_HANDLE_VALUE, while GetStdHandle and
  // others may return null. Both become InvalidHandle, so callers test one value.
  return h == INVALID_HANDLE_VALUE || h == nullptr ? InvalidHandle : reinterpret_cast<NativeHandle>(h);
}

// Loops until every byte is written, since WriteFile may accept fewer bytes than asked. Each call
// is capped at 1 GiB (0x40000000) because the count is a 32-bit DWORD.
bool WriteAll(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    // A write that succeeds with zero bytes counts as failure. Otherwise the loop would spin
    // forever without progress.
    if (!::WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool ReadAll(HANDLE h, std::string& out) {
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    // On a pipe, ERROR_BROKEN_PIPE means the writer closed its end. That is a normal end of data,
    // not an error.
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) return ::GetLastError() == ERROR_BROKEN_PIPE;
    // A successful read of zero bytes is end of file.
    if (n == 0) return true;
    out.append(buf, n);
  }
}

}  // namespace

// ---- process start-up and standard streams ------------------------------

void InitProcess() {
  // A program without console may have no C streams at all.
  for (FILE* f : {stdin, stdout, stderr}) {
    // _fileno returns a negative value for a stream with no descriptor, so such a stream is
    // skipped.
    int fd = _fileno(f);
    // Binary mode stops the C runtime from translating "\n" to "\r\n", so bytes reach the stream
    // as given.
    if (fd >= 0) _setmode(fd, _O_BINARY);
  }
}

// Same as the three-part form with an empty FileRange, so nothing is streamed from a file.
void WriteStdout(std::string_view head, std::string_view body) { WriteStdout(head, body, FileRange()); }

void WriteStdout(std::string_view head, std::string_view body, const FileRange& tail) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // With no standard output, such as after CloseStandardOutput, everything is silently dropped.
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
  if (!WriteAll(out, head.data(), head.size()) || !WriteAll(out, body.data(), body.size())) return;
  // head and body are written first; the tail is then copied from tail.file in 1 MiB pieces, so a
  // large range never needs to fit in memory.
  if (tail.count == 0) return;
  std::uint64_t offset = tail.offset;
  std::uint64_t left = tail.count;
  std::string piece(1 << 20, '\0');
  while (left > 0) {
    std::size_t count = 0;
    const std::size_t want = left > piece.size() ? piece.size() : static_cast<std::size_t>(left);
    // A read error or a zero-byte read (the range runs past the end of the file) ends the copy
    // early without reporting it.
    if (!ReadFileAt(tail.file, offset, piece.data(), want, count) || count == 0) return;
    if (!WriteAll(out, piece.data(), count)) return;
    offset += count;
    left -= count;
  }
}

// ---- environment --------------------------------------------------------

std::string GetEnvBuffered(const std::string& name) {
  char buf[4096];
  DWORD n = ::GetEnvironmentVariableA(name.c_str(), buf, sizeof buf);
  // When the buffer is too small, the API returns the size it would need, including the NUL. So a
  // value of 4095 characters returns 4095 and is kept, while one of 4096 returns 4097 and yields
  // an empty string.
  if (n == 0 || n >= sizeof buf) return std::string();  // absent, or the size it would need
  return std::string(buf, n);
}

std::string GetEnvWhole(const std::string& name) {
  std::string buf(256, '\0');
  for (;;) {
    // Grows the buffer until the value fits. For a 300-character value, the first call returns 301
    // (the needed size). After resizing to 301, the second call returns 300, which is below 301,
    // so the string is cut to 300.
    DWORD n = ::GetEnvironmentVariableA(name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    // An absent variable and an empty one both give an empty string.
    if (n == 0) return std::string();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n);
  }
}

std::vector<std::string> EnvironmentStrings() {
  std::vector<std::string> out;
  LPCH block = ::GetEnvironmentStringsA();
  if (block == nullptr) return out;
  // The block is a run of NUL-terminated "name=value" strings, ended by an empty string. The loop
  // steps past each string's NUL and stops at the final empty one.
  for (const char* p = block; *p; p += std::strlen(p) + 1) out.emplace_back(p);
  ::FreeEnvironmentStringsA(block);
  return out;
}

// ---- paths and files ----------------------------------------------------

std::string ExecutablePath() {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    // If the path is truncated, the return value equals the buffer size. So n == buf.size() means
    // "too small", and the buffer is doubled and the call repeated.
    DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// Backslash and colon both end the folder part, so "C:name" splits after the drive's colon.
std::size_t LastDelimiterPos(const std::string& path) { return path.find_last_of("\\:"); }

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  DWORD attr = ::GetFileAttributesA(path.c_str());
  // Directories are excluded, so FileExists and DirectoryExists never both hold for one path.
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  DWORD attr = ::GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FindFileIgnoringCase(const std::string& path) {
  return FileExists(path) ? path : std::string();
}

std::string ShortPathName(const std::string& path) {
  if (path.empty()) return std::string();
  char buf[260];
  // A short name that would need 260 or more bytes is reported as failure with an empty string,
  // like a missing path.
  DWORD n = ::GetShortPathNameA(path.c_str(), buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

bool CopyFileOverwrite(const std::string& from, const std::string& to) {
  // FALSE for bFailIfExists lets an existing target be overwritten.
  return ::CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool CopyFileNew(const std::string& from, const std::string& to) {
  // A taken name costs no copy; the move below refuses one taken meanwhile.
  if (::GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // The counter is shared by all threads of the process, so each attempt here asks TemporaryName
  // for a fresh sequence number.
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  bool copied = false;
  for (int attempt = 0; attempt < 100 && !copied; ++attempt) {
    tmp = TemporaryName(to, ::GetCurrentProcessId(), counter++);
    // TRUE for bFailIfExists makes a taken temporary name fail with an "exists" error. The loop
    // then tries the next name, up to 100 times.
    copied = ::CopyFileA(from.c_str(), tmp.c_str(), TRUE) != 0;
    const DWORD err = copied ? 0 : ::GetLastError();
    if (!copied && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
      ::DeleteFileA(tmp.c_str());  // what a copy that failed part-way left, if anything
      return false;
    }
  }
  // All 100 temporary names were taken.
  if (!copied) return false;
  // Without MOVEFILE_REPLACE_EXISTING the move never goes over a file.
  if (::MoveFileExA(tmp.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0) return true;
  ::DeleteFileA(tmp.c_str());
  return false;
}

bool RemoveFile(const std::string& path) {
  // An empty path fails without calling the API.
  return !path.empty() && ::DeleteFileA(path.c_str()) != 0;
}

ReadResult ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  if (path.empty()) return ReadResult::Missing;
  DWORD attr = ::GetFileAttributesA(path.c_str());
  // A directory is reported as Missing here. Opening it with CreateFileA below would fail with an
  // error that maps to Failed.
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return ReadResult::Missing;
  // FILE_SHARE_DELETE lets WriteFileAtomic replace the file while it is being read here.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    // Only errors meaning "no such file" map to Missing. Everything else, such as access denied or
    // a sharing violation, is Failed.
    return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME)
               ? ReadResult::Missing
               : ReadResult::Failed;
  }
  bool ok = ReadAll(h, content);
  ::CloseHandle(h);
  if (!ok) {
    // A read that fails part-way leaves no partial content behind.
    content.clear();
    return ReadResult::Failed;
  }
  return ReadResult::Ok;
}

Handle OpenForReading(const std::string& path) {
  // Same sharing as ReadWholeFile. An open that fails gives a Handle holding InvalidHandle.
  return Handle(FromH(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

bool ReadFileChunk(NativeHandle file, char* buffer, std::size_t size, std::size_t& count) {
  DWORD n = 0;
  // Capped at 1 GiB per call, as in WriteAll. The caller must loop for more.
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(H(file), buffer, want, &n, nullptr)) return false;
  count = n;
  return true;
}

bool ReadFileAt(NativeHandle file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& count) {
  // A zeroed OVERLAPPED carries the 64-bit file offset to ReadFile on a synchronous handle.
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  at.Offset = static_cast<DWORD>(offset);
  // Splits the offset into 32-bit halves, e.g. 0x100000010 gives Offset 0x10 and OffsetHigh 1.
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(H(file), buffer, want, &n, &at)) {
    // Reading at or past the end of the file fails with ERROR_HANDLE_EOF. That is reported as
    // success with count 0, so callers see end of file, not an error.
    if (::GetLastError() != ERROR_HANDLE_EOF) return false;
    n = 0;
  }
  count = n;
  return true;
}

Handle CreateTemporaryFile() {
  char folder[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof folder, folder);
  // A result above MAX_PATH is the size the path would need, so the folder did not fit.
  if (n == 0 || n > MAX_PATH) return Handle();
  char name[MAX_PATH];
  // With a unique value of 0, GetTempFileNameA picks an unused name and creates an empty file
  // under it.
  if (::GetTempFileNameA(folder, "hld", 0, name) == 0) return Handle();  // creates it
  // The file is reopened with no sharing and delete-on-close. It then vanishes when the returned
  // Handle is closed, or when the process ends.
  HANDLE h = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // The reopen failed, so the empty file that GetTempFileNameA left is removed.
  if (h == INVALID_HANDLE_VALUE) ::DeleteFileA(name);
  return Handle(FromH(h));
}

bool WriteFileAtomic(const std::string& path, const std::string& content) {
  // Separate from CopyFileNew's counter; together with the process id it varies the temporary
  // names.
  static std::atomic<unsigned> counter{0};
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string tmp;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = TemporaryName(path, ::GetCurrentProcessId(), counter++);
    // CREATE_NEW never opens an existing file. A name already in use fails with ERROR_FILE_EXISTS,
    // and the next name is tried.
    h = ::CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(h, content.data(), content.size());
  // The data is flushed to disk before the rename. Then the file that replaces the old one is
  // complete even after a crash.
  if (ok && !::FlushFileBuffers(h)) ok = false;
  if (!::CloseHandle(h)) ok = false;
  if (ok) {
    // A reader that did not allow deletion holds the old file for a moment.
    ok = false;
    for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
      // MOVEFILE_REPLACE_EXISTING swaps the new file over the old one in one step. Readers see
      // either the old or the new content, never a mix.
      ok = ::MoveFileExA(tmp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      if (!ok) {
        DWORD err = ::GetLastError();
        // Only "in use" errors are retried, every 10 ms for up to 100 tries, about a second. Any
        // other error ends the attempts at once.
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) break;
        ::Sleep(10);
      }
    }
  }
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) ::DeleteFileA(tmp.c_str());
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  // CREATE_ALWAYS truncates the file in place. Unlike WriteFileAtomic, a failed write leaves a
  // partial file.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(h, content.data(), content.size());
  if (!::CloseHandle(h)) ok = false;
  return ok;
}

bool MakeDirectory(const std::string& path) {
  // Fails if the directory already exists or its parent does not.
  return !path.empty() && ::CreateDirectoryA(path.c_str(), nullptr) != 0;
}

std::string CurrentDirectory() {
  // Called with no buffer, this returns the size needed, including the NUL.
  DWORD n = ::GetCurrentDirectoryA(0, nullptr);
  if (n == 0) return std::string();
  std::string buf(n, '\0');
  n = ::GetCurrentDirectoryA(n, buf.data());
  // The second call returns the length without the NUL, so it must be below the buffer size. If
  // the directory changed in between and grew, n is not smaller, and the result is empty.
  buf.resize(n < buf.size() ? n : 0);
  return buf;
}

// ---- directory search ---------------------------------------------------

std::vector<DirEntry> SearchDirectory(const std::string& folder) {
  std::vector<DirEntry> out;
  std::string pattern = folder;
  // A separator is added only when the folder does not already end in one or in a drive colon. An
  // empty folder searches the current directory.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') {
    pattern += '\\';
  }
  pattern += "*.*";
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    DirEntry entry;
    entry.name = fd.cFileName;
    // Only the attribute bits named in the fa* mask are kept. Any other bits the system reports
    // are dropped.
    entry.attributes = fd.dwFileAttributes &
                       (faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive);
    // The size arrives as two 32-bit halves, which are joined into one 64-bit value.
    entry.size = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    FILETIME local;
    SYSTEMTIME st;
    // The write time is converted from UTC to local time. If either conversion fails, lastWrite
    // keeps its default value.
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
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  return out;
}

// ---- locale -------------------------------------------------------------

NumberFormat UserNumberFormat() {
  NumberFormat f;
  char buf[8];
  // A return of 2 means one character plus the NUL. A separator of several characters leaves the
  // default in f.
  if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, sizeof buf) == 2) {
    f.thousandSeparator = buf[0];
  }
  if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) == 2) {
    f.decimalSeparator = buf[0];
  }
  return f;
}

// CompareStringA returns 1, 2 or 3 for less, equal or greater. Subtracting CSTR_EQUAL (2) maps
// these to -1, 0 and 1.
int CompareTextLocale(const std::string& a, const std::string& b) {
  int r = ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                           b.data(), static_cast<int>(b.size()));
  // If the locale comparison fails, the sign of a plain case-insensitive comparison is used
  // instead, as -1, 0 or 1.
  if (r == 0) return _stricmp(a.c_str(), b.c_str()) < 0 ? -1 : (_stricmp(a.c_str(), b.c_str()) > 0);
  return r - CSTR_EQUAL;
}

std::vector<std::pair<std::string, std::string>> RegisteredContentTypes() {
  std::vector<std::pair<std::string, std::string>> out;
  char name[256];
  for (DWORD index = 0;; ++index) {
    DWORD len = sizeof name;
    LONG r = ::RegEnumKeyExA(HKEY_CLASSES_ROOT, index, name, &len, nullptr, nullptr, nullptr, nullptr);
    // A key name longer than the 256-byte buffer is skipped, and enumeration moves on to the next
    // index.
    if (r == ERROR_MORE_DATA) continue;
    // ERROR_NO_MORE_ITEMS, or any other error, ends the enumeration.
    if (r != ERROR_SUCCESS) break;
    // Only keys starting with '.' are file extensions.
    if (name[0] != '.') continue;
    HKEY key;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
    char value[256];
    // One byte is held back so the terminator below always fits, even when the stored value fills
    // the buffer.
    DWORD type = 0, size = sizeof value - 1;
    if (::RegQueryValueExA(key, "Content Type", nullptr, &type, reinterpret_cast<LPBYTE>(value),
                           &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      value[size] = '\0';
      // The extension is lowercased in ASCII, so ".PNG" and ".png" both give ".png".
      std::string ext(name, len);
      for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      std::string contentType(value);
      if (!contentType.empty()) out.emplace_back(ext, contentType);
    }
    ::RegCloseKey(key);
  }
  return out;
}

// ---- pipes and child processes -----------------------------------------

void Handle::Close() {
  // Safe to call twice; the second call finds InvalidHandle and does nothing.
  if (handle_ != InvalidHandle) {
    ::CloseHandle(H(handle_));
    handle_ = InvalidHandle;
  }
}

FileLock LockFileExclusive(const std::string& lockPath) {
  FileLock lock;
  // OPEN_ALWAYS creates the lock file if needed. Full sharing lets other processes open it too,
  // and then wait on the lock rather than fail at open.
  Handle file(FromH(::CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file.Valid()) return lock;
  OVERLAPPED ov;
  std::memset(&ov, 0, sizeof ov);
  // Locks the largest possible range, with both halves MAXDWORD. Without LOCKFILE_FAIL_IMMEDIATELY
  // this waits until any other holder unlocks.
  if (!::LockFileEx(H(file.Get()), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &ov)) return lock;
  // Only a lock actually taken gets the handle. On failure the returned FileLock holds none.
  lock.handle_ = std::move(file);
  return lock;
}

void FileLock::Unlock() {
  if (handle_.Valid()) {
    OVERLAPPED ov;
    std::memset(&ov, 0, sizeof ov);
    ::UnlockFileEx(H(handle_.Get()), 0, MAXDWORD, MAXDWORD, &ov);
  }
  handle_.Close();
}

bool MakePipe(Pipe& pipe, std::size_t capacity) {
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  // Pipe ends are never inheritable. Process::Start makes inheritable copies for the child itself.
  sa.bInheritHandle = FALSE;  // children get copies made for them alone
  HANDLE r, w;
  // Capped at 1 GiB to fit the DWORD size. A capacity of 0 lets the system choose its default
  // size.
  const DWORD size = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  if (!::CreatePipe(&r, &w, &sa, size)) return false;
  pipe.ReadEnd = Handle(FromH(r));
  pipe.WriteEnd = Handle(FromH(w));
  return true;
}

std::size_t ReadHandle(NativeHandle h, char* buffer, std::size_t size) {
  if (h == InvalidHandle || size == 0) return 0;
  DWORD n = 0;
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  // Error, end of data and an empty read all return 0, so a caller cannot tell them apart.
  if (!::ReadFile(H(h), buffer, want, &n, nullptr)) return 0;
  return n;
}

bool WriteHandle(NativeHandle h, const char* data, std::size_t size) {
  if (h == InvalidHandle) return false;
  return WriteAll(H(h), data, size);
}

NativeHandle StandardHandle(int which) {
  if (which < 0 || which > 2) return InvalidHandle;
  // 0, 1 and 2 select input, output and error, as with C descriptors.
  DWORD id = which == 0 ? STD_INPUT_HANDLE : which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  return FromH(::GetStdHandle(id));
}

bool StandardOutputClosed() { return false; }

void CloseStandardOutput() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  // When output and error are one handle, it is closed only once.
  if (err != out && err != nullptr && err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  ::SetStdHandle(STD_ERROR_HANDLE, nullptr);
}

namespace {

constexpr std::size_t CommitUnit = std::size_t(1) << 20;
// Address space only: the memory is what is committed.
constexpr std::size_t FirstReservation = std::size_t(1) << 32;

// Rounds up to a multiple of unit, e.g. RoundUp(1, 1 MiB) is 1 MiB.
std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

bool ByteBuffer::Reserve(std::size_t room) {
  // Relies on size_ never exceeding capacity_, so the subtraction cannot wrap.
  if (capacity_ - size_ >= room) return true;
  // For example, size_ 0 and room 10 give need = 1 MiB. Then size_ 1 MiB and room 1 give need = 2
  // MiB.
  const std::size_t need = RoundUp(size_ + room, CommitUnit);
  // The reservation is the first capacity_'s worth past data_: committed
  // pages sit at its start. Within it a commit grows the buffer in place.
  if (data_ != nullptr && need <= reserved_) {
    // Commits only the pages between the old capacity and need. Existing data stays where it is,
    // so pointers into the buffer remain valid.
    if (::VirtualAlloc(data_ + capacity_, need - capacity_, MEM_COMMIT, PAGE_READWRITE) == nullptr) return false;
    capacity_ = need;
    return true;
  }
  // The new reservation is 4 GiB of address space, or twice need if that is larger, so later
  // growth can usually commit in place.
  std::size_t size = FirstReservation > need * 2 ? FirstReservation : need * 2;
  char* p = nullptr;
  for (;;) {
    p = static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
    if (p != nullptr || size == need) break;
    // If reserving fails, the size is halved, down to no less than need. A failure at exactly need
    // ends the loop with p null.
    size = size / 2 > need ? size / 2 : need;
  }
  if (p == nullptr || ::VirtualAlloc(p, need, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    if (p != nullptr) ::VirtualFree(p, 0, MEM_RELEASE);
    return false;
  }
  const std::size_t held = size_;
  // Moving to a new reservation copies the held bytes, then Free releases the old one. Pointers
  // into the old buffer become invalid here.
  if (held > 0) std::memcpy(p, data_, held);
  Free();
  data_ = p;
  size_ = held;
  capacity_ = need;
  reserved_ = size;
  return true;
}

void AdviseLargeBuffer(void*, std::size_t) {}

void ByteBuffer::Free() {
  // MEM_RELEASE must be given size 0; it frees the whole reservation at once.
  if (data_ != nullptr) ::VirtualFree(data_, 0, MEM_RELEASE);
  data_ = nullptr;
  size_ = capacity_ = reserved_ = 0;
}

namespace {

void KillJobOnClose(NativeHandle job, bool kill) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info;
  std::memset(&info, 0, sizeof info);
  // The rest of the structure stays zero. Passing false clears the kill-on-close flag, and also
  // any other limits set on the job.
  if (kill) info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(H(job), JobObjectExtendedLimitInformation, &info, sizeof info);
}

}  // namespace

bool Process::Start(const std::string& commandLine, const std::string& environment,
                    const std::string& currentDir, NativeHandle stdIn, NativeHandle stdOut,
                    NativeHandle stdErr, bool ownGroup) {
  *this = Process();
  if (commandLine.empty()) return false;
  // The command line is copied because CreateProcessA needs writable memory.
  std::string line = commandLine;  // CreateProcessA may write into it
  std::string block = environment;
  if (block.empty() || block.back() != '\0') block.push_back('\0');
  // Each variable ends with a NUL and the block ends with one more. "A=1" becomes "A=1\0\0", and
  // an empty environment becomes "\0\0".
  block.push_back('\0');  // an empty block is two NULs; others end with one more

  // Inheritable copies of the child's three handles, for this call only.
  HANDLE self = ::GetCurrentProcess();
  NativeHandle given[3] = {stdIn, stdOut, stdErr};
  HANDLE child[3] = {nullptr, nullptr, nullptr};
  HANDLE inherit[3];
  DWORD inheritCount = 0;
  bool ok = true;
  for (int k = 0; k < 3 && ok; ++k) {
    for (int j = 0; j < k; ++j) {
      // When two standard streams share a handle, such as output and error, they share one copy.
      // That copy goes into the inherit list once.
      if (given[j] == given[k] && given[k] != InvalidHandle) child[k] = child[j];
    }
    if (child[k] != nullptr) continue;
    if (given[k] == InvalidHandle) {
      // A stream with no handle is pointed at the NUL device instead. That handle is created
      // inheritable directly.
      SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      child[k] = ::CreateFileA("NUL", k == 0 ? GENERIC_READ : GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
      if (child[k] == INVALID_HANDLE_VALUE) child[k] = nullptr;
    } else if (!::DuplicateHandle(self, H(given[k]), self, &child[k], 0, TRUE,
                                  DUPLICATE_SAME_ACCESS)) {
      child[k] = nullptr;
    }
    if (child[k] == nullptr) {
      ok = false;
    } else {
      inherit[inheritCount++] = child[k];
    }
  }

  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  if (ok) {
    STARTUPINFOEXA si;
    std::memset(&si, 0, sizeof si);
    // The plain size is used until the attribute list is attached. After that, the extended size
    // tells CreateProcessA to read lpAttributeList.
    si.StartupInfo.cb = sizeof(STARTUPINFOA);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = child[0];
    si.StartupInfo.hStdOutput = child[1];
    si.StartupInfo.hStdError = child[2];

    // The explicit list keeps copies made at the same time by another thread
    // out of this child.
    std::string listMemory;
    // With its own job, the child starts suspended. It is placed in the job before it runs, so
    // anything it starts lands in the job too.
    DWORD flags = ownGroup ? CREATE_SUSPENDED : 0;
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    if (listSize > 0) {
      listMemory.resize(listSize);
      auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
      if (::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                        inheritCount * sizeof(HANDLE), nullptr, nullptr)) {
          si.lpAttributeList = list;
          si.StartupInfo.cb = sizeof si;
          flags |= EXTENDED_STARTUPINFO_PRESENT;
        } else {
          ::DeleteProcThreadAttributeList(list);
        }
      }
    }
    // bInheritHandles TRUE is needed for the handle list to work. The list then narrows
    // inheritance to the copies in inherit.
    ok = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, flags, block.data(),
                          currentDir.empty() ? nullptr : currentDir.c_str(), &si.StartupInfo,
                          &pi) != 0;
    if (si.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(si.lpAttributeList);
  }
  // The child holds its own copies by now, or no child exists, so this process's copies are closed
  // either way.
  for (DWORD k = 0; k < inheritCount; ++k) ::CloseHandle(inherit[k]);
  if (!ok) return false;

  if (ownGroup) {
    // A job of its own, so that TerminateTree also ends what the child starts.
    HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
    // If the job cannot be made or assigned, the child still runs but group_ stays invalid.
    // TerminateTree then ends only the child itself.
    if (job != nullptr && ::AssignProcessToJobObject(job, pi.hProcess)) {
      group_ = FromH(job);
    } else if (job != nullptr) {
      ::CloseHandle(job);
    }
    ::ResumeThread(pi.hThread);
  }
  ::CloseHandle(pi.hThread);
  // Only the process handle is kept; the thread handle is not needed after resuming.
  handle_ = FromH(pi.hProcess);
  return true;
}

WaitResult Process::Wait(int timeoutMs) {
  if (handle_ == InvalidHandle) return WaitResult::Failed;
  // A negative timeout waits forever. 0 only checks whether the process has ended.
  DWORD r = ::WaitForSingleObject(H(handle_), timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (r == WAIT_OBJECT_0) {
    DWORD code = 0;
    // exitCode_ changes only when the process has ended.
    if (::GetExitCodeProcess(H(handle_), &code)) exitCode_ = static_cast<int>(code);
    return WaitResult::Ended;
  }
  return r == WAIT_TIMEOUT ? WaitResult::TimedOut : WaitResult::Failed;
}

void Process::TerminateTree() {
  if (handle_ == InvalidHandle) return;
  // Ending the job ends every process in it, including ones the child started.
  if (group_ != InvalidHandle) ::TerminateJobObject(H(group_), 1);
  ::TerminateProcess(H(handle_), 1);
  ::WaitForSingleObject(H(handle_), 10000);
  DWORD code = 1;
  // STILL_ACTIVE means the wait timed out. Exit code 1 is recorded then, as it is when the code
  // can't be read.
  if (::GetExitCodeProcess(H(handle_), &code) && code != STILL_ACTIVE) {
    exitCode_ = static_cast<int>(code);
  } else {
    exitCode_ = 1;
  }
}

long Process::Id() const {
  // -1 when no child is held.
  return handle_ == InvalidHandle ? -1 : static_cast<long>(::GetProcessId(H(handle_)));
}

void Process::EndTreeWithThisProcess() {
  // The job handle is this process's alone: when the process is ended, the
  // system closes it, and the job's processes end with it.
  if (group_ == InvalidHandle) return;
  // Only a child started with ownGroup has a job. Without one, this does nothing.
  KillJobOnClose(group_, true);
  endsWithThisProcess_ = true;
}

void Process::Release() {
  // A child that still runs goes on after a normal release.
  if (endsWithThisProcess_ && group_ != InvalidHandle) KillJobOnClose(group_, false);
  endsWithThisProcess_ = false;
  if (handle_ != InvalidHandle) ::CloseHandle(H(handle_));
  if (group_ != InvalidHandle) ::CloseHandle(H(group_));
  handle_ = group_ = InvalidHandle;
}

DeferTermination::DeferTermination() {}
DeferTermination::~DeferTermination() {}

// Milliseconds since system start, in 64 bits, so it does not wrap the way a 32-bit tick count
// does.
std::int64_t TickCountMs() { return static_cast<std::int64_t>(::GetTickCount64()); }

}  // namespace platform
