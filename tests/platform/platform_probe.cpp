// platform_probe getenv NAME   writes the buffered value in brackets, then
//                              the whole value's length
// platform_probe stdin N       writes what ReadStdin(N) returns, in brackets
// platform_probe exepath       writes ExecutablePath()
// platform_probe numbers       writes UserNumberFormat()'s two separators in
//                              brackets, then 2.5 as printf writes it after
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/standard_streams.h"
#include "platform/system.h"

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
  } else if (verb == "numbers") {
    const platform::NumberFormat format = platform::UserNumberFormat();
    char after[16];
    std::snprintf(after, sizeof after, "%.1f", 2.5);
    platform::WriteStdout(std::string("[") + format.thousandSeparator + format.decimalSeparator + "]" +
                          after);
  } else {
    return 2;
  }
  return 0;
}
