/*
 * Closes, reads and writes native handles with Win32 calls. A read returns what one ReadFile call
 * gives, with 0 meaning end or failure alike, while a write loops until every byte is out.
 */
#include "platform/handle.h"

#include "platform/win32/shared.h"

namespace platform {

bool Handle::Close() {
  if (handle_ == InvalidHandle) return true;
  const bool closed = ::CloseHandle(H(handle_)) != 0;
  handle_ = InvalidHandle;
  return closed;
}

std::size_t ReadHandle(NativeHandle h, char* buffer, std::size_t size) {
  if (h == InvalidHandle || size == 0) return 0;
  DWORD n = 0;
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(H(h), buffer, want, &n, nullptr)) return 0;
  return n;
}

bool WriteHandle(NativeHandle h, const char* data, std::size_t size) {
  if (h == InvalidHandle) return false;
  while (size > 0) {
    // Each WriteFile call is given at most 1 GiB, so a size beyond a DWORD's range goes out in
    // pieces.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(H(h), data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace platform
