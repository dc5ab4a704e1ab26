// The platform layer's test support: what only the tests use (the target
// platform_testing, which no module links).
#pragma once

#include <string>
#include <string_view>

#include "platform/held_output.h"
#include "platform/process.h"

namespace platform::testing {

// The system's id of a started child; -1 when none was started.
long ProcessId(const Process& process);

// Starts `commandLine` as a script starts a program of its own: no input,
// this process's standard output and error, in this process's group (so
// that ending the tree this process is in ends it too), and left to run on,
// past this process's end too. False when it cannot be started.
bool StartSharingOutput(const std::string& commandLine, const std::string& environment);

// Closes this process's standard output and error, so that a reader of them
// sees their end while the process goes on.
void CloseStandardOutput();

// `bytes` held as a module holds a child's output (read to its end, here
// from a temporary file), all of them in memory.
HeldOutput HeldBytes(std::string_view bytes);

}  // namespace platform::testing
