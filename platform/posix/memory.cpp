#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
// Address space only: the memory is the pages written.
constexpr std::size_t FirstReservation = std::size_t(1) << 32;

std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// A mapping of `size` bytes aligned to a huge page, asking for huge pages:
// a large output then costs few page faults.
char* MapAligned(std::size_t size) {
  void* p = ::mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(p);
  char* aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), HugePage));
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  char* end = start + size + HugePage;
  if (end > aligned + size) ::munmap(aligned + size, static_cast<std::size_t>(end - (aligned + size)));
  ::madvise(aligned, size, MADV_HUGEPAGE);
  return aligned;
}

}  // namespace

bool ByteBuffer::Reserve(std::size_t room) {
  if (capacity_ - size_ >= room) return true;
  const std::size_t need = RoundUp(size_ + room, HugePage);
  if (data_ == nullptr) {
    // As much address space as the process may take (a limit such as
    // ulimit -v allows less), but never less than needed.
    for (std::size_t size = FirstReservation > need ? FirstReservation : need;;) {
      if (char* p = MapAligned(size)) {
        data_ = p;
        capacity_ = size;
        return true;
      }
      if (size == need) return false;
      size = size / 2 > need ? size / 2 : need;
    }
  }
  const std::size_t grown = capacity_ * 2 > need ? capacity_ * 2 : need;
  void* p = ::mremap(data_, capacity_, grown, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<char*>(p);
  capacity_ = grown;
  ::madvise(data_, capacity_, MADV_HUGEPAGE);
  return true;
}

void AdviseLargeBuffer(void* start, std::size_t size) {
  // Only whole huge pages inside the buffer can be huge.
  const std::uintptr_t from = RoundUp(reinterpret_cast<std::uintptr_t>(start), HugePage);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + size) / HugePage * HugePage;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void ByteBuffer::Free() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace platform
