// What the POSIX sources share (inside platform/ only). Every descriptor
// they open is close-on-exec, so a child gets its three standard handles
// and nothing else.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

namespace platform {

inline int OpenCloexec(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The signals by which a server ends a CGI program: the child's tree ends
// with them, and a step that must be whole holds them off.
inline constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace platform
