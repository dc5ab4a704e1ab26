// Reading a child's whole output, shared by both backends.
#include <memory>

#include "platform/platform.h"

namespace platform {

void ReadToEnd(NativeHandle h, std::string& out) {
  // A read gives what the pipe holds, often far less than asked for: the
  // bytes land in a buffer of their own and only those read are appended.
  // Reserved room is only address space until it is written, so a generous
  // start and a steep growth keep a large output from being copied again and
  // again while it is collected.
  constexpr std::size_t ReadSize = 256 * 1024;
  constexpr std::size_t InitialRoom = 4 * 1024 * 1024;
  constexpr std::size_t Growth = 8;
  if (h == InvalidHandle) return;
  const std::unique_ptr<char[]> buffer(new char[ReadSize]);
  if (out.capacity() - out.size() < ReadSize) out.reserve(out.size() + InitialRoom);
  for (;;) {
    const std::size_t n = ReadHandle(h, buffer.get(), ReadSize);
    if (n == 0) break;
    if (out.capacity() - out.size() < n) out.reserve(out.capacity() * Growth);
    out.append(buffer.get(), n);
  }
}

}  // namespace platform
