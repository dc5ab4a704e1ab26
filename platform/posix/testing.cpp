/*
 * POSIX side of the test support: a child's id is its pid, lseek rewinds a descriptor, and
 * descriptors 1 and 2 close.
 */
#include "platform/testing.h"

#include <unistd.h>

#include "platform/internal.h"

namespace platform {

long ProcessIdOf(NativeHandle pid) { return static_cast<long>(pid); }

bool RewindFile(NativeHandle file) { return ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0; }

void testing::CloseStandardOutput() {
  ::close(1);
  ::close(2);
}

}  // namespace platform
