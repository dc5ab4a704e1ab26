// POSIX backend: behaves as the modules expect Windows to behave. A "\" in a
// path is an ordinary character of a name, as POSIX has it: a request's path
// was checked by the server with that meaning, so reading it as a delimiter
// would let "\..\" climb out of the document root. Every descriptor opened
// here is close-on-exec, so a child gets its three standard handles and
// nothing else.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/temporaries.h"

extern char** environ;

namespace platform {

namespace {

// Reads into the string's own room (its capacity, and more as it fills), so
// that what is read lands where it stays.
bool ReadAll(int fd, std::string& out) {
  constexpr std::size_t Piece = 65536;
  for (;;) {
    const std::size_t held = out.size();
    const std::size_t room = out.capacity() > held ? out.capacity() - held : Piece;
    out.resize(held + room);
    const ssize_t n = ::read(fd, out.data() + held, room);
    out.resize(held + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

int OpenCloexec(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

// ---- process start-up and standard streams ------------------------------

void InitProcess() {
  ::signal(SIGPIPE, SIG_IGN);
  // A file size limit makes a write to a temporary file fail, as a full
  // disk does, rather than end the module.
  ::signal(SIGXFSZ, SIG_IGN);
}

void WriteStdout(std::string_view head, std::string_view body) {
  // A large answer into a pipe (as a server reads a CGI program): a larger
  // pipe lets the writer fill more at a time and the reader drain it with
  // fewer switches between the two.
  if (head.size() + body.size() > (1u << 20)) ::fcntl(1, F_SETPIPE_SZ, 1 << 20);
  struct iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                           {const_cast<char*>(body.data()), body.size()}};
  int count = 2;
  struct iovec* next = parts;
  while (count > 0) {
    const ssize_t n = ::writev(1, next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::size_t written = static_cast<std::size_t>(n);
    while (count > 0 && written >= next->iov_len) {
      written -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + written;
      next->iov_len -= written;
    }
  }
}

void WriteStdout(std::string_view head, std::string_view body, const FileRange& tail) {
  WriteStdout(head, body);
  off_t offset = static_cast<off_t>(tail.offset);
  std::uint64_t left = tail.count;
  // The file's pages go to the pipe or socket without a copy through here.
  while (left > 0) {
    const std::size_t chunk = left > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(left);
    const ssize_t n = ::sendfile(1, static_cast<int>(tail.file), &offset, chunk);
    if (n > 0) {
      left -= static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
      break;  // an output that sendfile cannot write to: copied below
    } else {
      return;
    }
  }
  char piece[65536];
  while (left > 0) {
    std::size_t count = 0;
    const std::size_t want = left > sizeof piece ? sizeof piece : static_cast<std::size_t>(left);
    if (!ReadFileAt(tail.file, static_cast<std::uint64_t>(offset), piece, want, count) || count == 0) return;
    if (!WriteAll(1, piece, count)) return;
    offset += static_cast<off_t>(count);
    left -= count;
  }
}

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

// ---- paths and files ----------------------------------------------------

std::string ExecutablePath() {
  std::string buf(4096, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::size_t LastDelimiterPos(const std::string& path) { return path.rfind('/'); }

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FindFileIgnoringCase(const std::string& path) {
  if (FileExists(path)) return path;
  const std::size_t cut = path.rfind('/');
  const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string found;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return found;
  while (struct dirent* e = ::readdir(d)) {
    const std::string candidate = cut == std::string::npos ? e->d_name : folder + e->d_name;
    if (SameNameIgnoringCase(e->d_name, name) && FileExists(candidate)) {
      found = candidate;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string ShortPathName(const std::string& path) {
  if (path.empty()) return std::string();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::string();
  return path;
}

namespace {

// A new file of its own beside `path`, named by TemporaryName (set in
// `tmp`), for writing; -1 when none can be made.
int CreateBeside(const std::string& path, std::string& tmp, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = TemporaryName(path, static_cast<unsigned long>(::getpid()), counter++);
    const int fd = OpenCloexec(tmp, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The regular file `from`, open for reading, with its status; -1 when it
// is none.
int OpenSource(const std::string& from, struct stat& st) {
  const int in = OpenCloexec(from, O_RDONLY);
  if (in >= 0 && (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))) {
    CloseFd(in);
    return -1;
  }
  return in;
}

// Copies all of `in` (whose status is `st`) to `out` and closes `out`. The
// copy takes the source's mode bits, so a copied program still runs: an
// existing target keeps its old mode through O_TRUNC, a new one loses the
// bits of the umask.
bool CopyContent(int in, const struct stat& st, int out) {
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!WriteAll(out, buf, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok && ::fchmod(out, st.st_mode & 07777) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  return ok;
}

// Gives `from` the name `to` unless something has that name already.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EPERM) return false;
  // A file system or a kernel without it: a second name, which link()
  // makes only where none is, then the first one goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

bool CopyFileOverwrite(const std::string& from, const std::string& to) {
  struct stat st;
  const int in = OpenSource(from, st);
  if (in < 0) return false;
  // Copying a file onto itself would truncate it first.
  struct stat dst;
  if (::stat(to.c_str(), &dst) == 0 && dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) {
    CloseFd(in);
    return false;
  }
  const int out = OpenCloexec(to, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777);
  const bool ok = out >= 0 && CopyContent(in, st, out);
  CloseFd(in);
  return ok;
}

bool CopyFileNew(const std::string& from, const std::string& to) {
  // A taken name costs no copy; the move below refuses one taken meanwhile.
  struct stat dst;
  if (::lstat(to.c_str(), &dst) == 0 || errno != ENOENT) return false;
  struct stat st;
  const int in = OpenSource(from, st);
  if (in < 0) return false;
  std::string tmp;
  const int out = CreateBeside(to, tmp, st.st_mode & 07777);
  bool ok = out >= 0 && CopyContent(in, st, out);
  CloseFd(in);
  if (out < 0) return false;
  if (ok) ok = MoveNoReplace(tmp, to);
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool RemoveFile(const std::string& path) {
  if (path.empty()) return false;
  return ::unlink(path.c_str()) == 0;
}

ReadResult ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  if (path.empty()) return ReadResult::Missing;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
  }
  if (S_ISDIR(st.st_mode)) return ReadResult::Missing;
  int fd = OpenCloexec(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  // Room for the whole file at once: a large one is not copied as it grows.
  if (S_ISREG(st.st_mode) && st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size) + 1);
  bool ok = ReadAll(fd, content);
  CloseFd(fd);
  if (!ok) {
    content.clear();
    return ReadResult::Failed;
  }
  return ReadResult::Ok;
}

Handle OpenForReading(const std::string& path) { return Handle(OpenCloexec(path, O_RDONLY)); }

bool ReadFileChunk(NativeHandle file, char* buffer, std::size_t size, std::size_t& count) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(file), buffer, size);
    if (n >= 0) {
      count = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

bool ReadFileAt(NativeHandle file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& count) {
  for (;;) {
    const ssize_t n = ::pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) {
      count = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

Handle CreateTemporaryFile() {
  std::string folder = GetEnvWhole("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  int fd = OpenCloexec(folder, O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return Handle(fd);
  // A file system without nameless files: a name that goes at once.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + "/.held" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter++) + "_" + std::to_string(TickCountMs());
    fd = OpenCloexec(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::unlink(name.c_str());
      return Handle(fd);
    }
    if (errno != EEXIST) break;
  }
  return Handle();
}

bool WriteFileAtomic(const std::string& path, const std::string& content) {
  std::string target = path;
  mode_t mode = 0666;
  struct stat st;
  bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed) mode = st.st_mode & 07777;
  std::string tmp;
  const int fd = CreateBeside(target, tmp, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content.data(), content.size());
  if (ok && existed && ::fchmod(fd, mode) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  int fd = OpenCloexec(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content.data(), content.size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool MakeDirectory(const std::string& path) {
  return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

std::string CurrentDirectory() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// ---- directory search ---------------------------------------------------

std::vector<DirEntry> SearchDirectory(const std::string& folder) {
  std::vector<DirEntry> out;
  const std::string dir = folder.empty() ? std::string(".") : folder;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  // Each entry is looked up in the open folder, not by its whole path again.
  const int fd = ::dirfd(d);
  out.reserve(256);
  while (struct dirent* e = ::readdir(d)) {
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, 0) != 0 && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    std::uint32_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= faDirectory;
    if (!(st.st_mode & S_IWUSR)) attr |= faReadOnly;
    if (!entry.name.empty() && entry.name[0] == '.') attr |= faHidden;
    entry.attributes = attr;
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    struct tm tmv;
    time_t t = st.st_mtime;
    if (::localtime_r(&t, &tmv) != nullptr) {
      entry.lastWrite.year = tmv.tm_year + 1900;
      entry.lastWrite.month = tmv.tm_mon + 1;
      entry.lastWrite.day = tmv.tm_mday;
      entry.lastWrite.hour = tmv.tm_hour;
      entry.lastWrite.minute = tmv.tm_min;
      entry.lastWrite.second = tmv.tm_sec;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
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

// ---- pipes and child processes -----------------------------------------

void Handle::Close() {
  if (handle_ != InvalidHandle) {
    ::close(static_cast<int>(handle_));
    handle_ = InvalidHandle;
  }
}

FileLock LockFileExclusive(const std::string& lockPath) {
  FileLock lock;
  Handle file(OpenCloexec(lockPath, O_RDWR | O_CREAT, 0666));
  if (!file.Valid()) return lock;
  while (::flock(static_cast<int>(file.Get()), LOCK_EX) != 0) {
    if (errno != EINTR) return lock;
  }
  lock.handle_ = std::move(file);
  return lock;
}

void FileLock::Unlock() {
  if (handle_.Valid()) ::flock(static_cast<int>(handle_.Get()), LOCK_UN);
  handle_.Close();
}

bool MakePipe(Pipe& pipe, std::size_t capacity) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.ReadEnd = Handle(fds[0]);
  pipe.WriteEnd = Handle(fds[1]);
  // Best effort: the system's limit for a process without privileges may
  // be lower.
  if (capacity > 0) {
    int want = static_cast<int>(capacity > (1u << 30) ? (1u << 30) : capacity);
    while (want >= 65536 && ::fcntl(fds[0], F_SETPIPE_SZ, want) < 0) want /= 2;
  }
  return true;
}

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
// Address space only: the memory is the pages written.
constexpr std::size_t FirstReservation = std::size_t(1) << 32;

std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// A mapping of `size` bytes aligned to a huge page, asking for huge pages:
// a large output then costs few page faults.
char* MapAligned(std::size_t size) {
  void* p = ::mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(p);
  char* aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), HugePage));
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  char* end = start + size + HugePage;
  if (end > aligned + size) ::munmap(aligned + size, static_cast<std::size_t>(end - (aligned + size)));
  ::madvise(aligned, size, MADV_HUGEPAGE);
  return aligned;
}

}  // namespace

bool ByteBuffer::Reserve(std::size_t room) {
  if (capacity_ - size_ >= room) return true;
  const std::size_t need = RoundUp(size_ + room, HugePage);
  if (data_ == nullptr) {
    // As much address space as the process may take (a limit such as
    // ulimit -v allows less), but never less than needed.
    for (std::size_t size = FirstReservation > need ? FirstReservation : need;;) {
      if (char* p = MapAligned(size)) {
        data_ = p;
        capacity_ = size;
        return true;
      }
      if (size == need) return false;
      size = size / 2 > need ? size / 2 : need;
    }
  }
  const std::size_t grown = capacity_ * 2 > need ? capacity_ * 2 : need;
  void* p = ::mremap(data_, capacity_, grown, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<char*>(p);
  capacity_ = grown;
  ::madvise(data_, capacity_, MADV_HUGEPAGE);
  return true;
}

void AdviseLargeBuffer(void* start, std::size_t size) {
  // Only whole huge pages inside the buffer can be huge.
  const std::uintptr_t from = RoundUp(reinterpret_cast<std::uintptr_t>(start), HugePage);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + size) / HugePage * HugePage;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void ByteBuffer::Free() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

std::size_t ReadHandle(NativeHandle h, char* buffer, std::size_t size) {
  if (h == InvalidHandle || size == 0) return 0;
  for (;;) {
    ssize_t n = ::read(static_cast<int>(h), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;
  }
}

bool WriteHandle(NativeHandle h, const char* data, std::size_t size) {
  if (h == InvalidHandle) return false;
  return WriteAll(static_cast<int>(h), data, size);
}

NativeHandle StandardHandle(int which) { return which >= 0 && which <= 2 ? which : InvalidHandle; }

void CloseStandardOutput() {
  ::close(1);
  ::close(2);
}

bool StandardOutputClosed() {
  struct pollfd pfd = {1, 0, 0};  // no events asked: errors and hang-ups come anyway
  return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

namespace {

int DevNull(int flags) { return OpenCloexec("/dev/null", flags); }

// The process group that a terminating signal ends first; 0 for none.
std::atomic<pid_t> treeGroup{0};

void EndTreeThenDie(int sig) {
  const pid_t group = treeGroup.load();
  if (group > 0) ::kill(-group, SIGKILL);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

int ExitCodeOf(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 1; }  // a signal counts as 1

}  // namespace

bool Process::Start(const std::string& commandLine, const std::string& environment,
                    const std::string& currentDir, NativeHandle stdIn, NativeHandle stdOut,
                    NativeHandle stdErr, bool ownGroup) {
  *this = Process();
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) return false;
  std::string program = args[0];
  const std::string& dir = currentDir;
  // A relative program path names a file from the module's folder, not from
  // the child's: the child changes folder before the program is loaded.
  if (!program.empty() && program[0] != '/' && !dir.empty()) {
    program = CurrentDirectory() + "/" + program;
  }

  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are made.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string envCopy = environment;
  envCopy.push_back('\0');  // an unterminated last entry still ends
  std::vector<char*> envp;
  for (std::size_t pos = 0; pos < envCopy.size();) {
    std::size_t end = envCopy.find('\0', pos);
    if (end == pos) break;  // the closing NUL
    envp.push_back(envCopy.data() + pos);
    pos = end + 1;
  }
  envp.push_back(nullptr);

  int fds[3] = {static_cast<int>(stdIn), static_cast<int>(stdOut), static_cast<int>(stdErr)};
  Handle nullDevice[3];
  for (int k = 0; k < 3; ++k) {
    if (fds[k] < 0) {
      nullDevice[k] = Handle(DevNull(k == 0 ? O_RDONLY : O_WRONLY));
      fds[k] = static_cast<int>(nullDevice[k].Get());
    }
  }

  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return false;
  Handle statusRead(status[0]), statusWrite(status[1]);
  long maxFd = ::sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  const pid_t parent = ::getpid();

  // No signal reaches the child before its dispositions are the defaults:
  // until then a handler of this process could run in it.
  sigset_t all, callerMask;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &callerMask);
  pid_t pid = ::fork();
  if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
  if (pid < 0) return false;
  if (pid == 0) {
    // Tells the parent why the child cannot run, and ends it.
    const auto fail = [&status] {
      const int err = errno;
      ::write(status[1], &err, sizeof err);
      ::_exit(127);
    };
    // A child starts as a web server starts a CGI program: no signal that
    // this process ignores (SIGPIPE, SIGXFSZ) or handles stays so, and none
    // is blocked (the mask is emptied just before the exec).
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
    }
    if (ownGroup) {
#ifdef PR_SET_PDEATHSIG
      // The child ends when the thread that started it ends, however the
      // process is ended (SIGKILL too). A parent that ended before the
      // request would never send the signal: the child does not run then.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
      if (::getppid() != parent) ::_exit(127);
#endif
      ::setpgid(0, 0);
    }
    // Move the three handles above the standard slots first, so that one of
    // them sitting at 0, 1 or 2 is not overwritten by another's dup2.
    int high[3];
    for (int k = 0; k < 3; ++k) {
      high[k] = ::fcntl(fds[k], F_DUPFD_CLOEXEC, 3);
      if (high[k] < 0) fail();
    }
    for (int k = 0; k < 3; ++k) {
      if (::dup2(high[k], k) < 0) fail();
    }
    // Descriptors that this process inherited without close-on-exec stay
    // out of the child as well.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
    {
      for (int fd = 3; fd < maxFd; ++fd) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
      }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) fail();
    ::execve(program.c_str(), argv.data(), envp.data());
    fail();
  }

  if (ownGroup) ::setpgid(pid, pid);  // also from here, so the group exists before we return
  statusWrite.Close();
  int err = 0;
  ssize_t n;
  do {
    n = ::read(static_cast<int>(statusRead.Get()), &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  handle_ = pid;
  return true;
}

long Process::Id() const { return handle_ == InvalidHandle ? -1 : static_cast<long>(handle_); }

WaitResult Process::Wait(int timeoutMs) {
  if (handle_ == InvalidHandle) return WaitResult::Failed;
  if (reaped_) return WaitResult::Ended;
  const pid_t pid = static_cast<pid_t>(handle_);
  int st = 0;
  const auto reaped = [&] {
    reaped_ = true;
    exitCode_ = ExitCodeOf(st);
    return WaitResult::Ended;
  };
  if (timeoutMs < 0) {
    for (;;) {
      pid_t r = ::waitpid(pid, &st, 0);
      if (r == pid) return reaped();
      if (r < 0 && errno != EINTR) return WaitResult::Failed;
    }
  }
  const std::int64_t deadline = TickCountMs() + timeoutMs;
#ifdef SYS_pidfd_open
  // A process descriptor becomes readable at the child's end, so the wait
  // ends with the child rather than at the next look.
  const Handle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd.Valid()) {
    for (;;) {
      pid_t r = ::waitpid(pid, &st, WNOHANG);
      if (r == pid) return reaped();
      if (r < 0 && errno != EINTR) return WaitResult::Failed;
      const std::int64_t left = deadline - TickCountMs();
      if (left <= 0) return WaitResult::TimedOut;
      struct pollfd pfd = {static_cast<int>(pidfd.Get()), POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
    }
  }
#endif
  int sleepUs = 200;
  for (;;) {
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) return reaped();
    if (r < 0 && errno != EINTR) return WaitResult::Failed;
    std::int64_t left = deadline - TickCountMs();
    if (left <= 0) return WaitResult::TimedOut;
    std::int64_t us = sleepUs;
    if (us > left * 1000) us = left * 1000;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    if (sleepUs < 10000) sleepUs *= 2;
  }
}

void Process::TerminateTree() {
  if (handle_ == InvalidHandle) return;
  const pid_t pid = static_cast<pid_t>(handle_);
  ::kill(-pid, SIGKILL);
  if (!reaped_) {
    ::kill(pid, SIGKILL);
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  exitCode_ = 1;
}

void Process::EndTreeWithThisProcess() {
  if (handle_ == InvalidHandle) return;
  static const bool installed = [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = EndTreeThenDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    return true;
  }();
  (void)installed;
  treeGroup = static_cast<pid_t>(handle_);
  endsWithThisProcess_ = true;
}

void Process::Release() {
  if (handle_ == InvalidHandle) return;
  const pid_t pid = static_cast<pid_t>(handle_);
  if (endsWithThisProcess_ && treeGroup.load() == pid) treeGroup = 0;
  if (!reaped_) {
    int st;
    pid_t r;
    do {
      r = ::waitpid(pid, &st, WNOHANG);
    } while (r < 0 && errno == EINTR);
  }
  handle_ = InvalidHandle;
  endsWithThisProcess_ = false;
}

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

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
