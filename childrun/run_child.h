// Runs a CGI child: its environment block and input in, all that it writes to
// its standard output and error out, under a time-out or none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/held_output.h"

// The pages of a child run that failed, sent with status 500.
inline constexpr char TimeOutPage[] =
    "<html><body><h1><center>Process is now terminated</center></body></html>\r\n";
inline constexpr char ErrorPage[] =
    "<html><body><h1><center>Internal Server Error</center></body></html>\r\n";

// A child's output is held whole until the answer goes out (its length goes
// first): this much of it in memory, the rest in a temporary file, so that
// a child that writes without end costs a bounded amount of memory.
inline constexpr std::size_t HeldMemoryLimit = std::size_t(256) << 20;
// The most a child may write: past it its tree is ended and the answer is
// status 500.
inline constexpr std::uint64_t HeldSizeLimit = std::uint64_t(4) << 30;

struct TChildOptions {
  std::string CommandLine;
  std::string Environment;  // "name=value\0" entries and one more NUL
  std::string CurrentDir;   // empty: the module's own
  // Written to the child's standard input, which is then closed; shared, as
  // the thread that writes it may outlive the run (none: no input).
  std::shared_ptr<const std::string> Input;
  std::int32_t TimeOut = -1;  // milliseconds for the child and its output; < 0: no limit
  // The child's tree ends with the module: when the module is ended
  // (POSIX: a terminating signal) or its own standard output is closed
  // (seen only where platform::StandardOutputClosed can tell it: POSIX).
  bool EndWithModule = false;
  // How much of the output is held in memory, and the most it may be.
  std::size_t MemoryLimit = HeldMemoryLimit;
  std::uint64_t SizeLimit = HeldSizeLimit;
};

enum class TChildEnd {
  Ended,             // the child ended and its output closed; Output holds it
  OutputPipeFailed,  // nothing started
  InputPipeFailed,   // nothing started
  ReaderFailed,      // the reader thread could not be started; no child
  StartFailed,       // the child could not be started
  TimedOut,          // ended by force after TimeOut; Output holds what came before
  NotHeld,           // ended by force: its output outgrew the memory, the size
                     // limit or the temporary file
  ModuleEnding,      // ended by force: the module's own output was closed
};

struct TChildResult {
  TChildEnd End = TChildEnd::StartFailed;
  platform::HeldOutput Output;
  int ExitCode = -1;  // once the child ended by itself
};

// Starts the child with the three standard handles on two pipes (standard
// error shares the output's), writes the input on a thread of its own so
// that a child which never reads cannot hold up the reading, and reads the
// output on a second thread until every write end is closed. The child and
// its output must end within TimeOut: otherwise its tree is ended. A process
// the child started that keeps a pipe open past the end of the tree is left
// to the end of the module: no wait is longer than the time-out and a short
// grace.
TChildResult RunChild(TChildOptions options);
