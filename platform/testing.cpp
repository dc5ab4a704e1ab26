// The test support that both backends share.
#include "platform/testing.h"

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/internal.h"

namespace platform {

struct ProcessAccess {
  static NativeHandle Of(const Process& process) { return process.handle_; }

  static bool StartSharingOutput(Process& process, const std::string& commandLine,
                                 const std::string& environment) {
    return StartChild(commandLine, environment, "", InvalidHandle, StandardHandle(1), StandardHandle(2),
                      false, process.handle_, process.group_);
  }
};

namespace testing {

long ProcessId(const Process& process) {
  const NativeHandle child = ProcessAccess::Of(process);
  return child == InvalidHandle ? -1 : ProcessIdOf(child);
}

bool StartSharingOutput(const std::string& commandLine, const std::string& environment) {
  Process child;  // let go as it goes: the child runs on
  return ProcessAccess::StartSharingOutput(child, commandLine, environment);
}

HeldOutput HeldBytes(std::string_view bytes) {
  // Read to its end from a file, as a child's output is from its pipe.
  const Handle file = CreateTemporaryFile();
  if (!file.Valid() || !WriteHandle(file.Get(), bytes.data(), bytes.size()) || !RewindFile(file.Get())) {
    throw std::runtime_error("cannot write the bytes to a temporary file");
  }
  HeldOutput held;
  if (!ReadToEnd(file.Get(), held, std::numeric_limits<std::size_t>::max(),
                 std::numeric_limits<std::uint64_t>::max())) {
    throw std::bad_alloc();
  }
  return held;
}

}  // namespace testing

}  // namespace platform
