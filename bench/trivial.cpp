// Baseline of the empty-folder benchmark: a C++ program that starts, writes
// one short line through the standard library and ends.
#include <cstdio>
#include <string>

int main() {
  const std::string line = "Status: 200 OK\r\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}
