#include "platform/testing.h"

#include <unistd.h>

#include "platform/internal.h"

namespace platform {

long ProcessIdOf(NativeHandle pid) { return static_cast<long>(pid); }

void testing::CloseStandardOutput() {
  ::close(1);
  ::close(2);
}

}  // namespace platform
