/*
 * Closes, reads and writes POSIX descriptors, retrying each call that a signal interrupts.
 */
#include "platform/handle.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

// The handle is forgotten whether or not close succeeds, so a second Close returns true without
// closing again.
bool Handle::Close() {
  if (handle_ == InvalidHandle) return true;
  const bool closed = ::close(static_cast<int>(handle_)) == 0;
  handle_ = InvalidHandle;
  return closed;
}

// Zero means end of file, an invalid handle, an empty request or an error alike.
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
  // Partial writes continue from where they stopped; a write of zero bytes counts as failure.
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(h), data, size);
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

}  // namespace platform
