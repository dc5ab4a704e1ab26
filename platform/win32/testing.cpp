/*
 * Helpers for tests: a process's id, rewinding a file to its start, and closing this process's
 * standard output and error.
 */
#include "platform/testing.h"

#include "platform/internal.h"
#include "platform/win32/shared.h"

namespace platform {

long ProcessIdOf(NativeHandle process) { return static_cast<long>(::GetProcessId(H(process))); }

bool RewindFile(NativeHandle file) {
  LARGE_INTEGER start;
  start.QuadPart = 0;
  return ::SetFilePointerEx(H(file), start, nullptr, FILE_BEGIN) != 0;
}

void testing::CloseStandardOutput() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  // Error is closed only when it is a different handle, so a shared handle is not closed twice;
  // both slots are then cleared.
  if (err != out && err != nullptr && err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  ::SetStdHandle(STD_ERROR_HANDLE, nullptr);
}

}  // namespace platform
