#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/win32/shared.h"

namespace platform {

void InitProcess() {
  // A program without console may have no C streams at all.
  for (FILE* f : {stdin, stdout, stderr}) {
    int fd = _fileno(f);
    if (fd >= 0) _setmode(fd, _O_BINARY);
  }
}

void WriteStdout(std::string_view head, std::string_view body) { WriteStdout(head, body, FileRange()); }

void WriteStdout(std::string_view head, std::string_view body, const FileRange& tail) {
  const NativeHandle out = StandardHandle(1);
  if (out == InvalidHandle) return;
  if (!WriteHandle(out, head.data(), head.size()) || !WriteHandle(out, body.data(), body.size())) return;
  if (tail.count == 0) return;
  std::uint64_t offset = tail.offset;
  std::uint64_t left = tail.count;
  std::string piece(1 << 20, '\0');
  while (left > 0) {
    std::size_t count = 0;
    const std::size_t want = left > piece.size() ? piece.size() : static_cast<std::size_t>(left);
    if (!ReadFileAt(tail.file, offset, piece.data(), want, count) || count == 0) return;
    if (!WriteHandle(out, piece.data(), count)) return;
    offset += count;
    left -= count;
  }
}

// Windows offers no look at whether the reader of a pipe has gone: a
// closed output is never seen here.
bool StandardOutputClosed() { return false; }

NativeHandle StandardHandle(int which) {
  if (which < 0 || which > 2) return InvalidHandle;
  DWORD id = which == 0 ? STD_INPUT_HANDLE : which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  return FromH(::GetStdHandle(id));
}

}  // namespace platform
