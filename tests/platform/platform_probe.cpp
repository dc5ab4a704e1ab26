// platform_probe getenv NAME   writes the buffered value in brackets, then
//                              the whole value's length
// platform_probe stdin N       writes what ReadStdin(N) returns, in brackets
// platform_probe exepath       writes ExecutablePath()
#include <cstdlib>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::InitProcess();
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "getenv" && argc > 2) {
    platform::WriteStdout("[" + platform::GetEnvBuffered(argv[2]) + "]" +
                          std::to_string(platform::GetEnvWhole(argv[2]).size()));
  } else if (verb == "stdin" && argc > 2) {
    platform::WriteStdout("[" + platform::ReadStdin(std::strtoul(argv[2], nullptr, 10)) + "]");
  } else if (verb == "exepath") {
    platform::WriteStdout(platform::ExecutablePath());
  } else {
    return 2;
  }
  return 0;
}
