// What both backends share of a child's start.
#include "platform/process.h"

#include "platform/internal.h"

namespace platform {

bool Process::Start(const std::string& commandLine, const std::string& environment,
                    const std::string& currentDir, NativeHandle stdIn, NativeHandle stdOut,
                    NativeHandle stdErr) {
  *this = Process();
  return StartChild(commandLine, environment, currentDir, stdIn, stdOut, stdErr, true, handle_, group_);
}

}  // namespace platform
