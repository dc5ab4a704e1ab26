#include "program_entry.h"

#include <cstdlib>

#ifdef _WIN32
// The C runtime has split the command line as for main into __argc/__argv.
extern "C" int WinMain(void*, void*, char*, int) { return ProgramMain(__argc, __argv); }
#else
int main(int argc, char** argv) { return ProgramMain(argc, argv); }
#endif
