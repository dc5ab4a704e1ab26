// Pipes and child processes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "platform/handle.h"

namespace platform {

// An anonymous pipe. Neither end is inherited by children started later,
// except as the standard handles that Process::Start is given.
struct Pipe {
  Handle ReadEnd;
  Handle WriteEnd;
};
// `capacity`, when not 0, asks for a pipe that holds that many bytes
// (POSIX up to the system's limit): fewer, larger reads of a large output.
bool MakePipe(Pipe& pipe, std::size_t capacity = 0);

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
  // ended: start it from a thread that lives as long as it should. False
  // when the child cannot be started.
  bool Start(const std::string& commandLine, const std::string& environment,
             const std::string& currentDir, NativeHandle stdIn, NativeHandle stdOut,
             NativeHandle stdErr);

  // Waits for the child's end; timeoutMs < 0 waits without limit.
  WaitResult Wait(int timeoutMs);

  // Ends the child and everything in its group and reaps it.
  void TerminateTree();

  // From now until the Process goes, the child's tree ends when this
  // process is ended: POSIX on SIGTERM, SIGINT or SIGHUP (the signal then
  // ends this process as it would have; after any other end only the child
  // itself is killed, see Start); Windows when the system closes this
  // process's handles (its job is killed on close). One child at a time.
  void EndTreeWithThisProcess();

  // Set once Wait has seen the end: -1 before. After TerminateTree 1, as
  // for a child ended by force; on Windows a child that had ended by itself
  // before keeps its own code.
  int ExitCode() const { return exitCode_; }

 private:
  friend struct ProcessAccess;  // the test support's view (platform/testing.h)
  void Release();

  NativeHandle handle_ = InvalidHandle;  // Windows: the process; POSIX: its pid
  Handle group_;                         // Windows: its job; POSIX: none
  bool reaped_ = false;                  // POSIX: waited for
  bool endsWithThisProcess_ = false;
  int exitCode_ = -1;
};

inline Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, InvalidHandle);
    group_ = std::move(other.group_);
    reaped_ = std::exchange(other.reaped_, false);
    endsWithThisProcess_ = std::exchange(other.endsWithThisProcess_, false);
    exitCode_ = std::exchange(other.exitCode_, -1);
  }
  return *this;
}

}  // namespace platform
