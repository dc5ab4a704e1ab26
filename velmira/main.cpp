// The text viewer's work as the platform's program entry calls it (a
// program without console or window on Windows). The file path is the
// first argument.
#include <string>

#include "platform/program_entry.h"
#include "viewer.h"

namespace {

std::string FirstArgument(int argc, char** argv) {
  return argc > 1 && argv[1] != nullptr ? std::string(argv[1]) : std::string();
}

}  // namespace

int ProgramMain(int argc, char** argv) { return ViewerMain(FirstArgument(argc, argv)); }
