// The memory of large buffers: one mapping that grows without copying, and
// huge pages where the system has them.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace platform {

// Bytes in one mapping that grows without copying where the system lets it
// (POSIX: a large reservation, then mremap; Windows: reserved address space
// committed as it fills), so that a child's output is read straight into
// the memory it is sent from. Moves, never copies.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { Free(); }
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      reserved_ = std::exchange(other.reserved_, 0);
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::string_view View() const { return {data_, size_}; }

  // Room for at least `room` more bytes at End(); false when the memory
  // runs out (the bytes held stay as they are).
  bool Reserve(std::size_t room);
  char* End() { return data_ + size_; }
  // Counts `count` bytes written at End().
  void Grow(std::size_t count) { size_ += count; }

  // Leaves the memory to the end of the process: giving back a large
  // mapping costs time that a process about to end need not spend.
  void Abandon() {
    data_ = nullptr;
    size_ = capacity_ = reserved_ = 0;
  }

 private:
  // Gives the memory back; the buffer is then empty.
  void Free();
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes usable without a new mapping
  std::size_t reserved_ = 0;  // Windows: the address space reserved at data_
};

// Asks the system to back the memory of a large buffer (one that `size`
// bytes from `start` were allocated for) with huge pages where it can, so
// that filling it costs few page faults. A hint: nothing changes where the
// system has none.
void AdviseLargeBuffer(void* start, std::size_t size);

}  // namespace platform
