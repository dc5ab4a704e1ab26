/*
 * Makes a scratch file in the temp folder: GetTempFileNameA creates it under a unique name, then
 * it is reopened for read and write with no sharing and is deleted by the system once its last
 * handle closes.
 */
#include "platform/held_output.h"

#include "platform/win32/shared.h"

namespace platform {

Handle CreateTemporaryFile() {
  char folder[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof folder, folder);
  if (n == 0 || n > MAX_PATH) return Handle();
  char name[MAX_PATH];
  if (::GetTempFileNameA(folder, "hld", 0, name) == 0) return Handle();  // creates it
  HANDLE h = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // If the reopen fails, the file GetTempFileNameA left behind is removed and FromH turns the
  // failure into an invalid Handle.
  if (h == INVALID_HANDLE_VALUE) ::DeleteFileA(name);
  return Handle(FromH(h));
}

}  // namespace platform
