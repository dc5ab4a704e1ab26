#include "platform/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/internal.h"

namespace platform {

void InitProcess() {
  ::signal(SIGPIPE, SIG_IGN);
  // A file size limit makes a write to a temporary file fail, as a full
  // disk does, rather than end the module.
  ::signal(SIGXFSZ, SIG_IGN);
}

void WriteStdout(std::string_view head, std::string_view body) {
  // A large answer into a pipe (as a server reads a CGI program): a larger
  // pipe lets the writer fill more at a time and the reader drain it with
  // fewer switches between the two.
  if (head.size() + body.size() > (1u << 20)) ::fcntl(1, F_SETPIPE_SZ, 1 << 20);
  struct iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                           {const_cast<char*>(body.data()), body.size()}};
  int count = 2;
  struct iovec* next = parts;
  while (count > 0) {
    const ssize_t n = ::writev(1, next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::size_t written = static_cast<std::size_t>(n);
    while (count > 0 && written >= next->iov_len) {
      written -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + written;
      next->iov_len -= written;
    }
  }
}

void WriteStdout(std::string_view head, std::string_view body, const FileRange& tail) {
  WriteStdout(head, body);
  off_t offset = static_cast<off_t>(tail.offset);
  std::uint64_t left = tail.count;
  // The file's pages go to the pipe or socket without a copy through here.
  while (left > 0) {
    const std::size_t chunk = left > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(left);
    const ssize_t n = ::sendfile(1, static_cast<int>(tail.file), &offset, chunk);
    if (n > 0) {
      left -= static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
      break;  // an output that sendfile cannot write to: copied below
    } else {
      return;
    }
  }
  char piece[65536];
  while (left > 0) {
    std::size_t count = 0;
    const std::size_t want = left > sizeof piece ? sizeof piece : static_cast<std::size_t>(left);
    if (!ReadFileAt(tail.file, static_cast<std::uint64_t>(offset), piece, want, count) || count == 0) return;
    if (!WriteHandle(1, piece, count)) return;
    offset += static_cast<off_t>(count);
    left -= count;
  }
}

bool StandardOutputClosed() {
  struct pollfd pfd = {1, 0, 0};  // no events asked: errors and hang-ups come anyway
  return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

NativeHandle StandardHandle(int which) { return which >= 0 && which <= 2 ? which : InvalidHandle; }

}  // namespace platform
