// The text viewer's entry point: a program without console or window on
// Windows (GUI subsystem, writing to the standard output handle it
// inherits), a plain program on POSIX. The file path is the first argument.
#include <cstdlib>
#include <string>

#include "viewer.h"

namespace {

std::string FirstArgument(int argc, char** argv) {
  return argc > 1 && argv[1] != nullptr ? std::string(argv[1]) : std::string();
}

}  // namespace

#ifdef _WIN32
// The C runtime has split the command line as for main (blanks separate,
// double quotes group and are dropped) into __argc/__argv.
extern "C" int WinMain(void*, void*, char*, int) {
  return ViewerMain(FirstArgument(__argc, __argv));
}
#else
int main(int argc, char** argv) { return ViewerMain(FirstArgument(argc, argv)); }
#endif
