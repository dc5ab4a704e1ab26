#include "platform/memory.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {

constexpr std::size_t CommitUnit = std::size_t(1) << 20;
// Address space only: the memory is what is committed.
constexpr std::size_t FirstReservation = std::size_t(1) << 32;

std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

bool ByteBuffer::Reserve(std::size_t room) {
  if (capacity_ - size_ >= room) return true;
  const std::size_t need = RoundUp(size_ + room, CommitUnit);
  // The reservation is the first capacity_'s worth past data_: committed
  // pages sit at its start. Within it a commit grows the buffer in place.
  if (data_ != nullptr && need <= reserved_) {
    if (::VirtualAlloc(data_ + capacity_, need - capacity_, MEM_COMMIT, PAGE_READWRITE) == nullptr) return false;
    capacity_ = need;
    return true;
  }
  std::size_t size = FirstReservation > need * 2 ? FirstReservation : need * 2;
  char* p = nullptr;
  for (;;) {
    p = static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
    if (p != nullptr || size == need) break;
    size = size / 2 > need ? size / 2 : need;
  }
  if (p == nullptr || ::VirtualAlloc(p, need, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    if (p != nullptr) ::VirtualFree(p, 0, MEM_RELEASE);
    return false;
  }
  const std::size_t held = size_;
  if (held > 0) std::memcpy(p, data_, held);
  Free();
  data_ = p;
  size_ = held;
  capacity_ = need;
  reserved_ = size;
  return true;
}

void AdviseLargeBuffer(void*, std::size_t) {}

void ByteBuffer::Free() {
  if (data_ != nullptr) ::VirtualFree(data_, 0, MEM_RELEASE);
  data_ = nullptr;
  size_ = capacity_ = reserved_ = 0;
}

}  // namespace platform
