// Reading a child's whole output, shared by both backends.
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace platform {

void ByteBuffer::Append(std::string_view bytes) {
  if (!Reserve(bytes.size())) throw std::bad_alloc();
  if (!bytes.empty()) std::memcpy(End(), bytes.data(), bytes.size());
  Grow(bytes.size());
}

bool ReadToEnd(NativeHandle h, ByteBuffer& out) {
  // As much as a large pipe holds: the bytes land where they stay.
  constexpr std::size_t ReadSize = 1 << 20;
  if (h == InvalidHandle) return true;
  for (;;) {
    if (!out.Reserve(ReadSize)) return false;
    const std::size_t n = ReadHandle(h, out.End(), ReadSize);
    if (n == 0) return true;
    out.Grow(n);
  }
}

}  // namespace platform
