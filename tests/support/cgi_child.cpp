// cgi_child: a stand-in CGI child for the runner and executor tests.
//
// Started as `cgi_child.exe FILE` (an interpreter on a script) or as
// `"cgi_child.exe" "FILE"` (a handler on a file). FILE holds directive lines,
// carried out in order; each line is a verb, one blank and the rest of the
// line (a CR before the line's LF is dropped; empty lines are skipped):
//
//   write TEXT        writes TEXT with the escapes \r \n \t \0 \\ \xHH decoded,
//                     no line break added (any other backslash stays as it is)
//   repeat N TEXT     writes the decoded TEXT N times
//   env               writes every entry of its environment block in order,
//                     each followed by "\n"
//   stdin             reads its standard input to the end and writes it
//   stdin-count       reads its standard input to the end and writes its
//                     length in decimal
//   args              writes each command-line argument after the program
//                     name, each followed by "\n"
//   cwd               writes its current folder followed by "\n"
//   sleep MS          sleeps MS milliseconds
//   close-stdout      closes its standard output and error
//   spawn-sleeper MS  starts a copy of itself that shares its standard output
//                     and error, sleeps MS milliseconds and exits; then goes on
//   exit CODE         ends at once with exit code CODE
//
// Without a directive file it ends with exit code 2; an unknown verb writes
// "cgi_child: unknown directive: " and the line, and ends with exit code 3.
// The sleeper copy is started as `cgi_child.exe --sleep MS`.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "platform/system.h"
#include "platform/testing.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    char e = text[i + 1];
    switch (e) {
      case 'r': out += '\r'; ++i; break;
      case 'n': out += '\n'; ++i; break;
      case 't': out += '\t'; ++i; break;
      case '0': out += '\0'; ++i; break;
      case '\\': out += '\\'; ++i; break;
      case 'x':
        if (i + 3 < text.size() + 0 && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
          out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
          i += 3;
        } else {
          out += c;
        }
        break;
      default: out += c; break;
    }
  }
  return out;
}

void SleepMs(const std::string& ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms.c_str())));
}

// All of standard input, whatever its size: pieces until one comes short.
std::string ReadAllStdin() {
  constexpr std::size_t Piece = 1 << 16;
  std::string all;
  for (;;) {
    const std::string piece = platform::ReadStdin(Piece);
    all += piece;
    if (piece.size() < Piece) return all;
  }
}

void SpawnSleeper(const std::string& ms) {
  std::string block;
  for (const std::string& entry : platform::EnvironmentStrings()) block += entry + '\0';
  block += '\0';
  const std::string line = platform::QuoteArgument(platform::ExecutablePath()) + " --sleep " + ms;
  // The sleeper stays in this process's group, as a script's own child
  // would; it runs on when this process ends.
  platform::testing::StartSharingOutput(line, block);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess();
  if (argc >= 3 && std::string(argv[1]) == "--sleep") {
    SleepMs(argv[2]);
    return 0;
  }
  if (argc < 2) return 2;
  std::string script;
  if (platform::ReadWholeFile(argv[1], script) != platform::ReadResult::Ok) return 2;

  std::size_t pos = 0;
  while (pos < script.size()) {
    std::size_t end = script.find('\n', pos);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::size_t blank = line.find(' ');
    std::string verb = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);

    if (verb == "write") {
      platform::WriteStdout(Decode(rest));
    } else if (verb == "repeat") {
      std::size_t sep = rest.find(' ');
      long long count = std::atoll(rest.substr(0, sep).c_str());
      std::string unit = Decode(sep == std::string::npos ? std::string() : rest.substr(sep + 1));
      if (unit.empty() || count <= 0) continue;
      std::string block;
      const std::size_t target = 1 << 16;
      while (block.size() < target && static_cast<long long>(block.size() / unit.size()) < count) {
        block += unit;
      }
      long long perBlock = static_cast<long long>(block.size() / unit.size());
      while (count >= perBlock) {
        platform::WriteStdout(block);
        count -= perBlock;
      }
      if (count > 0) platform::WriteStdout(block.substr(0, static_cast<std::size_t>(count) * unit.size()));
    } else if (verb == "env") {
      std::string out;
      for (const std::string& entry : platform::EnvironmentStrings()) out += entry + "\n";
      platform::WriteStdout(out);
    } else if (verb == "stdin") {
      platform::WriteStdout(ReadAllStdin());
    } else if (verb == "stdin-count") {
      platform::WriteStdout(std::to_string(ReadAllStdin().size()));
    } else if (verb == "args") {
      std::string out;
      for (int i = 1; i < argc; ++i) out += std::string(argv[i]) + "\n";
      platform::WriteStdout(out);
    } else if (verb == "cwd") {
      platform::WriteStdout(platform::CurrentDirectory() + "\n");
    } else if (verb == "sleep") {
      SleepMs(rest);
    } else if (verb == "close-stdout") {
      platform::testing::CloseStandardOutput();
    } else if (verb == "spawn-sleeper") {
      SpawnSleeper(rest);
    } else if (verb == "exit") {
      std::exit(std::atoi(rest.c_str()));
    } else {
      platform::WriteStdout("cgi_child: unknown directive: " + line);
      return 3;
    }
  }
  return 0;
}
