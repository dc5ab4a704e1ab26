// What the Win32 sources share (inside platform/ only). Handles made there
// are never inheritable; a child gets inheritable copies of its three
// standard handles only, made for the one CreateProcessA call.
#pragma once

#include <windows.h>

#include "platform/handle.h"

namespace platform {

inline HANDLE H(NativeHandle h) { return reinterpret_cast<HANDLE>(h); }
inline NativeHandle FromH(HANDLE h) {
  return h == INVALID_HANDLE_VALUE || h == nullptr ? InvalidHandle : reinterpret_cast<NativeHandle>(h);
}

}  // namespace platform
