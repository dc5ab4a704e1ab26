// Files, folders and locks: existence, reading, the atomic write and the new
// copy, the folder search, and the exclusive lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/handle.h"

namespace platform {

// Full path of the running executable.
std::string ExecutablePath();

// Current folder of the process.
std::string CurrentDirectory();

// True only for an existing regular file (a folder or an empty path is no file).
bool FileExists(const std::string& path);

// The existing regular file that `path` names when letter case is ignored in
// its file name, as Windows matches names: `path` itself on Windows when it
// exists; on POSIX `path` or the first entry of its folder whose name equals
// its file name without regard to ASCII letter case. Empty when none.
std::string FindFileIgnoringCase(const std::string& path);

// Short 8.3 form of an existing path (GetShortPathNameA into 260 characters);
// POSIX: the path itself when it names something that exists. Empty when the
// path names nothing or the short form does not fit.
std::string ShortPathName(const std::string& path);

// Copies a file to a target that does not exist yet, so that the target
// name only ever holds the whole copy: the copy is written under a temporary
// name beside the target (as WriteFileAtomic names its own) and then given
// the target's name by a move that never replaces anything (POSIX:
// renameat2 with RENAME_NOREPLACE, else a second link; Windows: MoveFileExA
// without MOVEFILE_REPLACE_EXISTING). Nothing is written when the target
// name is taken, by a file, a folder or a symbolic link that leads nowhere.
// POSIX keeps the mode bits, so a copied program still runs. False on
// failure, also when the target exists; the temporary file is then gone.
bool CopyFileNew(const std::string& from, const std::string& to);

// Deletes a file; false on failure.
bool RemoveFile(const std::string& path);

enum class ReadResult { Ok, Missing, Failed };

// Reads a whole file. Missing when nothing is there (or a folder is),
// Failed when it exists but cannot be opened or read. Opened for reading
// while other readers, but no writers, may share it (Windows also allows a
// concurrent rename over it).
ReadResult ReadWholeFile(const std::string& path, std::string& content);

// Writes `content` to a temporary file in the same folder and renames it
// over `path`, so that a reader sees the old file or the new one, never half
// of one. False on failure (the old file then stays as it was).
bool WriteFileAtomic(const std::string& path, const std::string& content);

// Removes the temporary files in the folder of `path` that WriteFileAtomic
// and CopyFileNew left there when their process ended before it could
// (killed, say), whatever file they were for. Only for a caller that holds
// the lock that every writer in that folder holds while its temporary files
// exist: they are then surely left over.
void RemoveLeftTemporaries(const std::string& path);

// Opens a file for reading piece by piece, with the sharing of
// ReadWholeFile; a handle that is not Valid when it cannot be opened.
Handle OpenForReading(const std::string& path);

// Reads up to `size` bytes of an open file into `buffer` and sets `count`
// (0 at its end); false when the read fails.
bool ReadFileChunk(NativeHandle file, char* buffer, std::size_t size, std::size_t& count);

// Reads up to `size` bytes at `offset` of an open file and sets `count` (0
// at its end); false when the read fails.
bool ReadFileAt(NativeHandle file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& count);

// ---- folder search ------------------------------------------------------

enum : std::uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
};

// Local calendar time of a file's last write, as the system gives it.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct DirEntry {
  std::string name;          // without folder
  std::uint32_t attributes;  // fa* bits
  std::uint64_t size;
  LocalTime lastWrite;
};

// Every entry of `folder` ("." and ".." included where the system reports
// them). Windows searches folder + "\*.*" with all attributes; POSIX lists
// the folder: hidden = name begins with ".", read-only = the owner may not
// write, never system or volume. A folder that does not exist or cannot be
// read gives no entries.
std::vector<DirEntry> SearchDirectory(const std::string& folder);

// ---- locks --------------------------------------------------------------

// An exclusive lock on a file, held until Unlock or its end.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      Unlock();
      handle_ = std::move(other.handle_);
    }
    return *this;
  }

  bool Held() const { return handle_.Valid(); }
  void Unlock();

 private:
  friend FileLock LockFileExclusive(const std::string& lockPath);
  Handle handle_;
};

// Takes an exclusive lock on `lockPath` (created when missing), waiting
// until it is free; a lock that is not Held when the file cannot be opened.
FileLock LockFileExclusive(const std::string& lockPath);

}  // namespace platform
