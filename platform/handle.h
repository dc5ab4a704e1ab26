// An OS handle, and reading and writing through one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// An OS handle as the system gives it: a HANDLE on Windows, a file
// descriptor on POSIX. Functions that only use a handle take it so.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle InvalidHandle = -1;

// Owns one OS handle and closes it when it goes; moves, never copies.
class Handle {
 public:
  Handle() = default;
  explicit Handle(NativeHandle handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = InvalidHandle; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = InvalidHandle;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool Valid() const { return handle_ != InvalidHandle; }
  NativeHandle Get() const { return handle_; }
  // Closes the handle; false when the system reports that the close failed
  // (what a writer checks: a write to a file may fail only there).
  bool Close();

 private:
  NativeHandle handle_ = InvalidHandle;
};

// Reads at most `size` bytes; the count read, 0 at the end (every write end
// closed) or on failure.
std::size_t ReadHandle(NativeHandle h, char* buffer, std::size_t size);

// Writes all bytes; false when a write fails (for instance the reader has
// closed its end).
bool WriteHandle(NativeHandle h, const char* data, std::size_t size);

}  // namespace platform
