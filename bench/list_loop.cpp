// Baseline of the listing benchmark: read a folder, stat every entry (one
// call each, through the project's directory search) and print one line
// each: type, size, last-write time, name.
#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: list_loop FOLDER\n");
    return 2;
  }
  for (const platform::DirEntry& e : platform::SearchDirectory(argv[1])) {
    const platform::LocalTime& t = e.lastWrite;
    std::printf("%c %12llu %04d-%02d-%02d %02d:%02d:%02d %s\n",
                (e.attributes & platform::faDirectory) ? 'd' : '-',
                static_cast<unsigned long long>(e.size), t.year, t.month, t.day, t.hour,
                t.minute, t.second, e.name.c_str());
  }
  return 0;
}
