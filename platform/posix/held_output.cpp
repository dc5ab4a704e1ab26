/*
 * Makes a read-write temporary file under TMPDIR, or /tmp, that has no name, so it goes when its
 * descriptor closes.
 */
#include "platform/held_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/posix/shared.h"
#include "platform/system.h"

namespace platform {

Handle CreateTemporaryFile() {
  std::string folder = GetEnvWhole("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  int fd = OpenCloexec(folder, O_TMPFILE | O_RDWR, 0600);
  // Only a missing O_TMPFILE falls back; other failures return the negative descriptor as an
  // invalid Handle.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return Handle(fd);
  // A file system without nameless files: a name that goes at once.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Process id, counter and clock keep names apart; O_EXCL retries a taken one.
    const std::string name = folder + "/.held" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter++) + "_" + std::to_string(TickCountMs());
    fd = OpenCloexec(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::unlink(name.c_str());
      return Handle(fd);
    }
    if (errno != EEXIST) break;
  }
  return Handle();
}

}  // namespace platform
