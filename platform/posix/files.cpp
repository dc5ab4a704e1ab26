// Files, folders and locks on POSIX. A "\" in a path is an ordinary
// character of a name, as POSIX has it: a request's path was checked by the
// server with that meaning, so reading it as a delimiter would let "\..\"
// climb out of the document root.
#include "platform/files.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/posix/shared.h"
#include "platform/temporaries.h"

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

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// An open folder, closed when it goes.
struct CloseFolder {
  void operator()(DIR* d) const { ::closedir(d); }
};
using Folder = std::unique_ptr<DIR, CloseFolder>;

}  // namespace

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

std::string CurrentDirectory() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindFileIgnoringCase(const std::string& path) {
  if (FileExists(path)) return path;
  const std::size_t cut = path.rfind('/');
  const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const Folder d(::opendir(folder.c_str()));
  if (!d) return std::string();
  while (struct dirent* e = ::readdir(d.get())) {
    const std::string candidate = cut == std::string::npos ? e->d_name : folder + e->d_name;
    if (SameNameIgnoringCase(e->d_name, name) && FileExists(candidate)) return candidate;
  }
  return std::string();
}

std::string ShortPathName(const std::string& path) {
  if (path.empty()) return std::string();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::string();
  return path;
}

namespace {

// A new file of its own beside `path`, named by TemporaryName (set in
// `tmp`), for writing; not Valid when none can be made.
Handle CreateBeside(const std::string& path, std::string& tmp, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = TemporaryName(path, static_cast<unsigned long>(::getpid()), counter++);
    Handle file(OpenCloexec(tmp, O_WRONLY | O_CREAT | O_EXCL, mode));
    if (file.Valid() || errno != EEXIST) return file;
  }
  return Handle();
}

// The regular file `from`, open for reading, with its status; not Valid
// when it is none.
Handle OpenSource(const std::string& from, struct stat& st) {
  Handle in(OpenCloexec(from, O_RDONLY));
  if (in.Valid() && (::fstat(static_cast<int>(in.Get()), &st) != 0 || !S_ISREG(st.st_mode))) return Handle();
  return in;
}

// Copies all of `in` (whose status is `st`) to the new file `out` and
// closes `out`. The copy takes the source's mode bits, which its creation
// lost the umask's bits of, so a copied program still runs.
bool CopyContent(const Handle& in, const struct stat& st, Handle& out) {
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(static_cast<int>(in.Get()), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!WriteHandle(out.Get(), buf, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok && ::fchmod(static_cast<int>(out.Get()), st.st_mode & 07777) != 0) ok = false;
  if (!out.Close()) ok = false;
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

bool CopyFileNew(const std::string& from, const std::string& to) {
  // A taken name costs no copy; the move below refuses one taken meanwhile.
  struct stat dst;
  if (::lstat(to.c_str(), &dst) == 0 || errno != ENOENT) return false;
  struct stat st;
  const Handle in = OpenSource(from, st);
  if (!in.Valid()) return false;
  std::string tmp;
  Handle out = CreateBeside(to, tmp, st.st_mode & 07777);
  if (!out.Valid()) return false;
  bool ok = CopyContent(in, st, out);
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
  const Handle file = OpenForReading(path);
  if (!file.Valid()) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  // Room for the whole file at once: a large one is not copied as it grows.
  if (S_ISREG(st.st_mode) && st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size) + 1);
  if (!ReadAll(static_cast<int>(file.Get()), content)) {
    content.clear();
    return ReadResult::Failed;
  }
  return ReadResult::Ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& content) {
  std::string target = path;
  mode_t mode = 0666;
  struct stat st;
  bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed) mode = st.st_mode & 07777;
  std::string tmp;
  Handle file = CreateBeside(target, tmp, 0666);
  if (!file.Valid()) return false;
  const int fd = static_cast<int>(file.Get());
  bool ok = WriteHandle(file.Get(), content.data(), content.size());
  if (ok && existed && ::fchmod(fd, mode) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  if (!file.Close()) ok = false;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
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

// ---- folder search ------------------------------------------------------

std::vector<DirEntry> SearchDirectory(const std::string& folder) {
  std::vector<DirEntry> out;
  const std::string dir = folder.empty() ? std::string(".") : folder;
  const Folder d(::opendir(dir.c_str()));
  if (!d) return out;
  // Each entry is looked up in the open folder, not by its whole path again.
  const int fd = ::dirfd(d.get());
  out.reserve(256);
  while (struct dirent* e = ::readdir(d.get())) {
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
  return out;
}

// ---- locks --------------------------------------------------------------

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

}  // namespace platform
