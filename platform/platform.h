// The operating-system layer. Everything that differs between Windows and
// POSIX lives behind this header; nothing else in the tree includes an
// operating-system header. The POSIX backend behaves as the modules expect
// Windows to behave (see docs/design.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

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

// ---- process start-up and standard streams ------------------------------

// Once at program start: binary standard streams on Windows, SIGPIPE ignored
// on POSIX.
void InitProcess();

// Reads up to `count` bytes from standard input; fewer when the input ends
// first. Never blocks past the end of the input. The bytes are read straight
// into the string returned, whose room for `count` bytes is reserved at
// once: `count` is the size expected (a body's CONTENT_LENGTH), not a bound.
std::string ReadStdin(std::size_t count);

// Writes all bytes to standard output (the inherited handle, so it also works
// for a program without console): `head`, then `body`, in one call where
// the system has one.
void WriteStdout(std::string_view head, std::string_view body = {});

// ---- environment --------------------------------------------------------

// One variable through a 4096-byte buffer: a value of up to 4095 characters
// comes back whole, a longer one and an absent one give the empty string.
std::string GetEnvBuffered(const std::string& name);

// One variable, whole, however long; empty when absent.
std::string GetEnvWhole(const std::string& name);

// The entries of the process environment block, "name=value" as stored, in
// the block's order.
std::vector<std::string> EnvironmentStrings();

// ---- paths and files ----------------------------------------------------

// Full path of the running executable.
std::string ExecutablePath();

// Position of the last path delimiter of `path` (Windows: backslash or colon;
// POSIX: slash, a backslash being an ordinary character), or std::string::npos.
std::size_t LastDelimiterPos(const std::string& path);

// True only for an existing regular file (a folder or an empty path is no file).
bool FileExists(const std::string& path);

// True for an existing folder.
bool DirectoryExists(const std::string& path);

// The existing regular file that `path` names when letter case is ignored in
// its file name, as Windows matches names: `path` itself on Windows when it
// exists; on POSIX `path` or the first entry of its folder whose name equals
// its file name without regard to ASCII letter case. Empty when none.
std::string FindFileIgnoringCase(const std::string& path);

// Short 8.3 form of an existing path (GetShortPathNameA into 260 characters);
// POSIX: the path itself when it names something that exists. Empty when the
// path names nothing or the short form does not fit.
std::string ShortPathName(const std::string& path);

// Copies a file, overwriting an existing target (POSIX keeps the mode bits,
// so a copied program still runs). False on failure.
bool CopyFileOverwrite(const std::string& from, const std::string& to);

// Copies a file to a target that does not exist yet, so that the target
// name only ever holds the whole copy: the copy is written under a temporary
// name beside the target (as WriteFileAtomic names its own) and then given
// the target's name by a move that never replaces anything (POSIX:
// renameat2 with RENAME_NOREPLACE, else a second link; Windows: MoveFileExA
// without MOVEFILE_REPLACE_EXISTING). Nothing is written when the target
// name is taken, by a file, a folder or a symbolic link that leads nowhere.
// POSIX keeps the mode bits. False on failure, also when the target exists;
// the temporary file is then gone.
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

// Plain write, creating or truncating the file. False on failure.
bool WriteWholeFile(const std::string& path, const std::string& content);


// Makes one folder; false on failure (also when it exists).
bool MakeDirectory(const std::string& path);

// Current folder of the process.
std::string CurrentDirectory();

// ---- directory search ---------------------------------------------------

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

// ---- handles, locks, pipes and child processes ---------------------------

// An OS handle as the system gives it: a HANDLE on Windows, a file
// descriptor on POSIX. Functions that only use a handle take it so.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle InvalidHandle = -1;

// Owns one OS handle and closes it when it goes; moves, never copies.
class Handle {
 public:
  Handle() = default;
  explicit Handle(NativeHandle handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = InvalidHandle; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = InvalidHandle;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool Valid() const { return handle_ != InvalidHandle; }
  NativeHandle Get() const { return handle_; }
  void Close();

 private:
  NativeHandle handle_ = InvalidHandle;
};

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

// Opens a file for reading piece by piece, with the sharing of
// ReadWholeFile; a handle that is not Valid when it cannot be opened.
Handle OpenForReading(const std::string& path);

// Reads up to `size` bytes of an open file into `buffer` and sets `count`
// (0 at its end); false when the read fails.
bool ReadFileChunk(NativeHandle file, char* buffer, std::size_t size, std::size_t& count);

// An anonymous pipe. Neither end is inherited by children started later,
// except as the standard handles that Process::Start is given.
struct Pipe {
  Handle ReadEnd;
  Handle WriteEnd;
};
// `capacity`, when not 0, asks for a pipe that holds that many bytes
// (POSIX up to the system's limit): fewer, larger reads of a large output.
bool MakePipe(Pipe& pipe, std::size_t capacity = 0);

// Reads at most `size` bytes; the count read, 0 at the end (every write end
// closed) or on failure.
std::size_t ReadHandle(NativeHandle h, char* buffer, std::size_t size);

// Bytes in one mapping that grows without copying where the system lets it
// (POSIX: a large reservation, then mremap; Windows: reserved address space
// committed as it fills), so that a child's output is read straight into
// the memory it is sent from. Moves, never copies.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { Free(); }
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      reserved_ = std::exchange(other.reserved_, 0);
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::string_view View() const { return {data_, size_}; }

  // Room for at least `room` more bytes at End(); false when the memory
  // runs out (the bytes held stay as they are).
  bool Reserve(std::size_t room);
  char* End() { return data_ + size_; }
  // Counts `count` bytes written at End().
  void Grow(std::size_t count) { size_ += count; }
  void Append(std::string_view bytes);

  // Leaves the memory to the end of the process: giving back a large
  // mapping costs time that a process about to end need not spend.
  void Abandon() {
    data_ = nullptr;
    size_ = capacity_ = reserved_ = 0;
  }

 private:
  // Gives the memory back; the buffer is then empty.
  void Free();
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes usable without a new mapping
  std::size_t reserved_ = 0;  // Windows: the address space reserved at data_
};

// A new empty file in the system's temporary folder (POSIX: TMPDIR, else
// /tmp; Windows: GetTempPathA), for this process alone: no child inherits
// it, and it is gone once its handle closes (POSIX: it never has a name, or
// loses it at once; Windows: deleted on close). Not Valid when it cannot be
// made.
Handle CreateTemporaryFile();

// Reads up to `size` bytes at `offset` of an open file and sets `count` (0
// at its end); false when the read fails.
bool ReadFileAt(NativeHandle file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& count);

// `count` bytes of an open file from `offset`.
struct FileRange {
  NativeHandle file = InvalidHandle;
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
};

// WriteStdout(head, body), then the bytes of `tail`.
void WriteStdout(std::string_view head, std::string_view body, const FileRange& tail);

// A child's output as a module holds it until it answers: the first bytes
// in memory (a ByteBuffer), the rest, past a limit, in a temporary file
// (CreateTemporaryFile). Moves, never copies.
class HeldOutput {
 public:
  HeldOutput() = default;
  explicit HeldOutput(ByteBuffer memory) : memory_(std::move(memory)) {}

  std::uint64_t Size() const { return memory_.Size() + fileSize_; }
  // The first Memory().size() bytes of the output.
  std::string_view Memory() const { return memory_.View(); }
  // The bytes past Memory(), from the file's start; InvalidHandle when none.
  NativeHandle File() const { return file_.Get(); }

  // Copies `size` bytes from `offset` (offset + size <= Size()) into
  // `buffer`; false when the file cannot be read.
  bool Read(std::uint64_t offset, char* buffer, std::size_t size) const;

  // Leaves the memory to the end of the process (ByteBuffer::Abandon).
  void Abandon() { memory_.Abandon(); }

 private:
  friend bool ReadToEnd(NativeHandle h, HeldOutput& out, std::size_t memoryLimit, std::uint64_t sizeLimit);
  ByteBuffer memory_;
  Handle file_;
  std::uint64_t fileSize_ = 0;
};

// Asks the system to back the memory of a large buffer (one that `size`
// bytes from `start` were allocated for) with huge pages where it can, so
// that filling it costs few page faults. A hint: nothing changes where the
// system has none.
void AdviseLargeBuffer(void* start, std::size_t size);

// Appends all that can be read from `h` to `out`, until a read gives nothing
// or fails (every write end closed): up to `memoryLimit` bytes in memory,
// the rest in a temporary file. False when the output cannot be held (the
// memory runs out below the limit, the output passes `sizeLimit`, or the
// temporary file cannot be made or written: a full disk); what was read
// stays.
bool ReadToEnd(NativeHandle h, HeldOutput& out, std::size_t memoryLimit, std::uint64_t sizeLimit);

// Writes all bytes; false when a write fails (for instance the reader has
// closed its end).
bool WriteHandle(NativeHandle h, const char* data, std::size_t size);

// The process's own standard input (0), output (1) or error (2) handle.
NativeHandle StandardHandle(int which);

// Closes the process's standard output and error, so that a reader of them
// sees their end while the process goes on.
void CloseStandardOutput();

// True when the reader of the process's standard output has gone (POSIX: a
// pipe or socket whose other end is closed); false where that cannot be
// told (Windows, a file).
bool StandardOutputClosed();

enum class WaitResult { Ended, TimedOut, Failed };

// A child process: its end is waited for, or it is ended with its tree.
// Going, it releases the child's handles (and on POSIX reaps an ended one);
// a child that still runs goes on.
class Process {
 public:
  Process() = default;
  ~Process() { Release(); }
  Process(Process&& other) noexcept { *this = std::move(other); }
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `commandLine` directly, never through a shell. Windows:
  // CreateProcessA with the command line as given and a hidden window;
  // POSIX: the line is split as a Windows program's start-up code splits it
  // (SplitCommandLine) and the first argument is the program. `environment`
  // is a block of "name=value\0" entries ended by one more NUL (an empty
  // string gives the child an empty environment, never the module's own);
  // `currentDir` empty means the module's own current folder. The child gets
  // the three handles as its standard input, output and error and nothing
  // else (InvalidHandle: the null device), and is put in a group of its own
  // (Windows: a job object; POSIX: a process group) so that TerminateTree
  // ends what it started. POSIX: it starts with every signal at its default
  // and none blocked, as a web server starts a CGI program, and on Linux it
  // is killed when the thread that started it ends, however this process is
  // ended: start it from a thread that lives as long as it should. With
  // `ownGroup` false the child is started as a process that a script starts
  // is: it stays in the caller's group, so ending the caller's tree ends it
  // too, and it may outlive the caller. False when the child cannot be
  // started.
  bool Start(const std::string& commandLine, const std::string& environment,
             const std::string& currentDir, NativeHandle stdIn, NativeHandle stdOut,
             NativeHandle stdErr, bool ownGroup = true);

  // Waits for the child's end; timeoutMs < 0 waits without limit.
  WaitResult Wait(int timeoutMs);

  // Ends the child and everything in its group (exit code 1) and reaps it.
  void TerminateTree();

  // From now until the Process goes, the child's tree ends when this
  // process is ended: POSIX on SIGTERM, SIGINT or SIGHUP (the signal then
  // ends this process as it would have; after any other end only the child
  // itself is killed, see Start); Windows when the system closes this
  // process's handles (its job is killed on close). One child at a time.
  void EndTreeWithThisProcess();

  // Set once Wait has seen the end: -1 before; 1 after TerminateTree.
  int ExitCode() const { return exitCode_; }
  // The system's id of the child; -1 when none was started.
  long Id() const;

 private:
  void Release();

  NativeHandle handle_ = InvalidHandle;  // Windows: the process; POSIX: its pid
  NativeHandle group_ = InvalidHandle;   // Windows: its job; POSIX: unused
  bool reaped_ = false;                  // POSIX: waited for
  bool endsWithThisProcess_ = false;
  int exitCode_ = -1;
};

inline Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, InvalidHandle);
    group_ = std::exchange(other.group_, InvalidHandle);
    reaped_ = std::exchange(other.reaped_, false);
    endsWithThisProcess_ = std::exchange(other.endsWithThisProcess_, false);
    exitCode_ = std::exchange(other.exitCode_, -1);
  }
  return *this;
}

// Splits a command line the way a Windows program's start-up code splits it:
// blanks and tabs separate, double quotes group and are dropped, backslashes
// before a double quote escape it.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// `arg` in double quotes for a command line, so that the child gets it back
// as one argument. Windows: the text as it stands between the quotes (a
// Windows file name holds no double quote). POSIX, where a name may hold
// one: a double quote inside becomes \", and the backslashes before it or
// before the closing quote are doubled, as SplitCommandLine reads them.
std::string QuoteArgument(const std::string& arg);

// True when `arg` must be quoted to stay one argument: it holds a blank
// (POSIX: also a tab or a double quote).
bool NeedsQuotes(const std::string& arg);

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
