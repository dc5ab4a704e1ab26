// The process's start-up and its standard streams.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/held_output.h"

namespace platform {

// Once at program start: binary standard streams on Windows; on POSIX
// SIGPIPE ignored (a reader that went costs a failed write, not the
// process) and SIGXFSZ (a file size limit fails a write as a full disk does).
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

// WriteStdout(head, body), then the bytes of `tail`.
void WriteStdout(std::string_view head, std::string_view body, const FileRange& tail);

// True when the reader of the process's standard output has gone (POSIX: a
// pipe or socket whose other end is closed); false where that cannot be
// told (Windows always, a file).
bool StandardOutputClosed();

}  // namespace platform
