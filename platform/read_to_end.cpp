// Reading the request body and holding a child's whole output, shared by
// both backends.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"
#include "platform/held_output.h"
#include "platform/internal.h"
#include "platform/memory.h"
#include "platform/standard_streams.h"

namespace platform {

namespace {

// As much as a large pipe holds: the bytes land where they stay.
constexpr std::size_t ReadSize = 1 << 20;

}  // namespace

std::string ReadStdin(std::size_t count) {
  // The one buffer that keeps the bytes is reserved whole (in huge pages
  // where it can: few page faults) and read into piece by piece: a large
  // body is never copied, and an input that ends early touches hardly more
  // memory than it brought.
  std::string out;
  out.reserve(count);
  AdviseLargeBuffer(out.data(), out.capacity());
  const NativeHandle in = StandardHandle(0);
  std::size_t got = 0;
  while (got < count) {
    if (got == out.size()) out.resize(got + std::min(ReadSize, count - got));
    const std::size_t n = ReadHandle(in, out.data() + got, out.size() - got);
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

bool HeldOutput::Read(std::uint64_t offset, char* buffer, std::size_t size) const {
  const std::string_view memory = memory_.View();
  if (offset < memory.size()) {
    const std::size_t n = std::min<std::uint64_t>(size, memory.size() - offset);
    std::memcpy(buffer, memory.data() + offset, n);
    buffer += n;
    size -= n;
    offset += n;
  }
  for (std::uint64_t at = offset - memory.size(); size > 0;) {
    std::size_t count = 0;
    if (!ReadFileAt(file_.Get(), at, buffer, size, count) || count == 0) return false;
    buffer += count;
    size -= count;
    at += count;
  }
  return true;
}

bool ReadToEnd(NativeHandle h, HeldOutput& out, std::size_t memoryLimit, std::uint64_t sizeLimit) {
  if (h == InvalidHandle) return true;
  ByteBuffer& memory = out.memory_;
  std::unique_ptr<char[]> piece;  // what goes on to the file passes through here
  for (;;) {
    std::size_t n = 0;
    if (memory.Size() < memoryLimit) {
      const std::size_t room = std::min(ReadSize, memoryLimit - memory.Size());
      if (!memory.Reserve(room)) return false;
      n = ReadHandle(h, memory.End(), room);
      memory.Grow(n);
    } else {
      if (!piece) {
        piece.reset(new (std::nothrow) char[ReadSize]);
        if (!piece) return false;
      }
      n = ReadHandle(h, piece.get(), ReadSize);
      if (n > 0) {
        if (!out.file_.Valid()) out.file_ = CreateTemporaryFile();
        if (!out.file_.Valid() || !WriteHandle(out.file_.Get(), piece.get(), n)) return false;
        out.fileSize_ += n;
      }
    }
    if (n == 0) return true;
    if (out.Size() > sizeLimit) return false;
  }
}

}  // namespace platform
