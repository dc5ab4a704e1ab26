// What the backends give the layer's shared sources and its test support
// (inside platform/ only).
#pragma once

#include <string>

#include "platform/handle.h"

namespace platform {

// The process's own standard input (0), output (1) or error (2) handle.
NativeHandle StandardHandle(int which);

// Starts a child as Process::Start says, and sets `process` (Windows: its
// handle; POSIX: its pid) and `group` (Windows: its job). With `ownGroup`
// false the child is started as a process that a script starts is: it
// stays in the caller's group, so ending the caller's tree ends it too, and
// it may outlive the caller. False when the child cannot be started.
bool StartChild(const std::string& commandLine, const std::string& environment,
                const std::string& currentDir, NativeHandle stdIn, NativeHandle stdOut,
                NativeHandle stdErr, bool ownGroup, NativeHandle& process, Handle& group);

// For the test support only: the system's id of the child that StartChild
// set in `process`, and an open file's next read moved to its start.
long ProcessIdOf(NativeHandle process);
bool RewindFile(NativeHandle file);

}  // namespace platform
