// A child's output as a module holds it until it answers: the first bytes in
// memory, the rest in a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/handle.h"
#include "platform/memory.h"

namespace platform {

// `count` bytes of an open file from `offset`: the part of a held output
// that lies in its file, as it is sent.
struct FileRange {
  NativeHandle file = InvalidHandle;
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
};

// A new empty file in the system's temporary folder (POSIX: TMPDIR, else
// /tmp; Windows: GetTempPathA), for this process alone: no child inherits
// it, and it is gone once its handle closes (POSIX: it never has a name, or
// loses it at once; Windows: deleted on close). Not Valid when it cannot be
// made.
Handle CreateTemporaryFile();

// A child's output as a module holds it until it answers: the first bytes
// in memory (a ByteBuffer), the rest, past a limit, in a temporary file
// (CreateTemporaryFile). Filled by ReadToEnd. Moves, never copies.
class HeldOutput {
 public:
  std::uint64_t Size() const { return memory_.Size() + fileSize_; }
  // The first Memory().size() bytes of the output.
  std::string_view Memory() const { return memory_.View(); }
  // The bytes past Memory(), from the file's start; InvalidHandle when none.
  NativeHandle File() const { return file_.Get(); }

  // Copies `size` bytes from `offset` (offset + size <= Size()) into
  // `buffer`; false when the file cannot be read.
  bool Read(std::uint64_t offset, char* buffer, std::size_t size) const;

  // Leaves the memory to the end of the process (ByteBuffer::Abandon).
  void Abandon() { memory_.Abandon(); }

 private:
  friend bool ReadToEnd(NativeHandle h, HeldOutput& out, std::size_t memoryLimit, std::uint64_t sizeLimit);
  ByteBuffer memory_;
  Handle file_;
  std::uint64_t fileSize_ = 0;
};

// Appends all that can be read from `h` to `out`, until a read gives nothing
// or fails (every write end closed): up to `memoryLimit` bytes in memory,
// the rest in a temporary file. False when the output cannot be held (the
// memory runs out below the limit, the output passes `sizeLimit`, or the
// temporary file cannot be made or written: a full disk); what was read
// stays.
bool ReadToEnd(NativeHandle h, HeldOutput& out, std::size_t memoryLimit, std::uint64_t sizeLimit);

}  // namespace platform
