/*
 * Helpers for the process tests: each Fixture makes its own folder, and paths are turned to the
 * platform's delimiter. Run builds an environment block through EnvironmentBlock, a quoted command
 * line and a working folder, hands them to RunChild, and copies back all the child's output.
 * ParseCgi and SentText turn what the modules write into plain text that a test can compare.
 * UnreadableFile keeps a fixture file unreadable while it lives. Run starts the platform layer
 * once, on its first call.
 */
#include "tests/support/process_test.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <locale>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "cgi/web_response.h"
#include "childrun/run_child.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/held_output.h"
#include "platform/standard_streams.h"
#include "platform/system.h"
#include "platform/testing.h"

#ifndef PROCTEST_BIN_DIR
#error "PROCTEST_BIN_DIR must name the folder of the built programs"
#endif

namespace proctest {

namespace fs = std::filesystem;

namespace {

// Both slash kinds become the platform delimiter, so on POSIX "a\\b/c" turns into "a/b/c".
std::string Native(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '/' || c == '\\') c = platform::PathDelim;
  }
  return p;
}

// Only the ASCII letters a to z are folded, so "Path" matches "PATH" but non-ASCII bytes must
// match exactly.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string ProgramPath(const std::string& name) {
  // With "/build/bin" and "cgi_child", POSIX gives "/build/bin/cgi_child.exe" and the Windows
  // build gives "Z:\build\bin\cgi_child.exe".
  std::string bin = PROCTEST_BIN_DIR;
#ifdef _WIN32
  // The build runs on Linux; under Wine its folders are on drive Z:.
  if (!bin.empty() && bin[0] == '/') bin = "Z:" + bin;
#endif
  return Native(bin) + platform::PathDelim + name + ".exe";
}

Fixture::Fixture() {
  // The counter is shared by every fixture in the process, and the tick-count stamp sits in front
  // of it in the name. A name already taken makes create_directory return false, so the next
  // counter value is tried; after 1000 tries the constructor throws.
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  fs::path base = fs::current_path(ec);
  // A current folder that cannot be read falls back to the temporary folder.
  if (ec) base = fs::temp_directory_path();
  const std::string stamp = std::to_string(platform::TickCountMs());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path dir = base / ("fixture_" + stamp + "_" + std::to_string(counter++));
    if (fs::create_directory(dir, ec)) {
      root_ = Native(dir.string());
      return;
    }
  }
  throw std::runtime_error("cannot create a fixture folder under " + base.string());
}

Fixture::~Fixture() {
  std::error_code ec;
  // A child that still holds a file open may delay removal on Windows.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Up to 50 tries 20 ms apart, about one second. After that the folder is left behind, so the
    // destructor never throws.
    fs::remove_all(fs::path(root_), ec);
    if (!ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string Fixture::Path(const std::string& rel) const {
  // An empty rel gives the root itself, with no trailing delimiter.
  if (rel.empty()) return root_;
  return root_ + platform::PathDelim + Native(rel);
}

void Fixture::MakeDir(const std::string& rel) {
  std::error_code ec;
  fs::create_directories(fs::path(Path(rel)), ec);
  if (ec) throw std::runtime_error("cannot create folder " + Path(rel));
}

void Fixture::WriteFile(const std::string& rel, const std::string& content) {
  std::string path = Path(rel);
  std::size_t cut = platform::LastDelimiterPos(path);
  // Parent folders are made only when rel has a folder part, that is when the last delimiter lies
  // past the root. Errors here are ignored; a failed open then throws below.
  if (cut != std::string::npos && cut > root_.size()) {
    std::error_code ec;
    fs::create_directories(fs::path(path.substr(0, cut)), ec);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // The state is checked after close, so a failed open, write or flush all throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Fixture::ReadFile(const std::string& rel) const {
  std::string content;
  // Any read result other than Ok gives "", so a missing file and an empty one look the same.
  if (platform::ReadWholeFile(Path(rel), content) != platform::ReadResult::Ok) return "";
  return content;
}

bool Fixture::Exists(const std::string& rel) const {
  std::error_code ec;
  return fs::exists(fs::path(Path(rel)), ec);
}

std::vector<std::string> Fixture::List(const std::string& rel) const {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code form, a missing folder gives an empty list instead of throwing.
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(Path(rel)), ec))
    names.push_back(e.path().filename().string());
  // Sorting makes the result independent of the order the file system lists names in.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Fixture::CopyProgram(const std::string& name, const std::string& rel) {
  std::string to = Path(rel.empty() ? name + ".exe" : rel);
  std::size_t cut = platform::LastDelimiterPos(to);
  if (cut != std::string::npos && cut > root_.size()) {
    std::error_code ec;
    fs::create_directories(fs::path(to.substr(0, cut)), ec);
  }
  // The copy keeps the program's mode bits, so it still runs. A file in its
  // place goes first: the Windows run-time's copy refuses to overwrite one.
  std::error_code ec;
  // Removal errors are ignored, since usually there is nothing to remove.
  fs::remove(fs::path(to), ec);
  fs::copy_file(fs::path(ProgramPath(name)), fs::path(to), ec);
  if (ec) throw std::runtime_error("cannot copy " + ProgramPath(name) + " to " + to + ": " + ec.message());
  return to;
}

std::string Block(const std::vector<std::string>& entries) {
  std::string block;
  // For example {"A=1"} gives "A=1\0\0", and an empty list gives a single NUL.
  for (const std::string& entry : entries) block += entry + '\0';
  return block + '\0';
}

std::string EnvironmentBlock(const Env& env) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  // Each of these four names is added only when env lacks it (letter case ignored) and the test's
  // own value is not empty. It goes after env's own entries, which keep their order.
  for (const char* inherited : {"PATH", "SystemRoot", "WINDIR", "COMSPEC"}) {
    bool given = false;
    for (const auto& entry : env) given = given || SameNameNoCase(entry.first, inherited);
    if (given) continue;
    std::string value = platform::GetEnvWhole(inherited);
    if (!value.empty()) entries.push_back(std::string(inherited) + "=" + value);
  }
  return Block(entries);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // An empty `from` would match at every position and never end, so the text comes back as it is.
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  // "a\r\nb" gives {"a", "<<unterminated>>b"}. An empty text gives no lines, and a lone LF stays
  // inside its line.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back("<<unterminated>>" + text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

bool IsPlainText(const std::string& text) {
  return text.find_first_of("&<>\"") == std::string::npos;
}

Result Run(const std::string& exe, const Env& env, const std::string& input,
           const std::string& args, const std::string& cwd, int timeoutMs) {
  static std::once_flag init;
  // call_once keeps the start-up to one run even when several threads call Run.
  std::call_once(init, [] { platform::InitProcess(); });

  Result result;
  std::string block = EnvironmentBlock(env);

  std::string commandLine = platform::QuoteArgument(exe);
  if (!args.empty()) commandLine += " " + args;
  std::string dir = cwd;
  if (dir.empty()) {
    // With no cwd the child runs in the exe's folder; an exe path with no delimiter leaves dir
    // empty.
    std::size_t cut = platform::LastDelimiterPos(exe);
    if (cut != std::string::npos) dir = exe.substr(0, cut);
  }

  TChildOptions child;
  child.CommandLine = std::move(commandLine);
  child.Environment = std::move(block);
  child.CurrentDir = std::move(dir);
  child.Input = std::make_shared<const std::string>(input);
  child.TimeOut = timeoutMs;
  TChildResult run = RunChild(std::move(child));
  // Only these two ends count as started. exitCode is copied whatever the end was.
  result.started = run.End == TChildEnd::Ended || run.End == TChildEnd::TimedOut;
  result.timedOut = run.End == TChildEnd::TimedOut;
  result.exitCode = run.ExitCode;
  // Whole, also where it went past the memory into a file.
  result.output.resize(static_cast<std::size_t>(run.Output.Size()));
  // The buffer is sized from the held output, then read in one call; a failed read leaves output
  // empty.
  if (!run.Output.Read(0, result.output.data(), result.output.size())) result.output.clear();
  return result;
}

std::string WithoutWineVariables(const std::string& text) {
#ifdef _WIN32
  auto startsWith = [](const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
  };
  auto wineName = [&](const std::string& line) {
    // A Wine variable is "WINE", then only upper-case letters or digits, then "=". So
    // "WINELOADER=x" matches, while "WINE_X=1" and "WINEs=1" do not.
    if (!startsWith(line, "WINE")) return false;
    std::size_t i = 4;
    while (i < line.size() && ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= '0' && line[i] <= '9'))) {
      ++i;
    }
    return i < line.size() && line[i] == '=';
  };
  std::string out;
  bool inWineRun = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, end - pos);
    pos = end;
    if (wineName(line)) {
      inWineRun = true;
      continue;
    }
    // Inside a run, SystemDrive and SystemRoot lines are dropped too. Any other line ends the run
    // and is kept with its "\n".
    if (inWineRun && (startsWith(line, "SystemDrive=") || startsWith(line, "SystemRoot="))) continue;
    inWineRun = false;
    out += line;
  }
  return out;
#else
  return text;
#endif
}

bool LocaleInstalled(const char* name) {
  try {
    // The std::locale constructor throws std::runtime_error for a name that the C library does not
    // know.
    std::locale loc(name);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool UnderWine() {
#ifdef _WIN32
  return !platform::GetEnvWhole("WINELOADER").empty() ||
         !platform::GetEnvWhole("WINEDATADIR").empty();
#else
  return false;
#endif
}

Env PostedBy(Env env, const Env* sender) {
  if (sender == nullptr) return FromOwnPage(std::move(env));
  // The sender's variables go after env's own, and env's entries are kept as they are.
  env.insert(env.end(), sender->begin(), sender->end());
  return env;
}

platform::HeldOutput Bytes(std::string_view text) { return platform::testing::HeldBytes(text); }

std::optional<std::string> CgiOutput::Header(const std::string& name) const {
  for (const auto& [n, value] : headers) {
    if (n == name) return value;
  }
  return std::nullopt;
}

CgiOutput ParseCgi(const std::string& output) {
  CgiOutput parsed;
  std::size_t pos = 0;
  auto nextLine = [&](std::string& line) {
    std::size_t end = output.find("\r\n", pos);
    if (end == std::string::npos) return false;
    line = output.substr(pos, end - pos);
    pos = end + 2;
    return true;
  };
  std::string line;
  // rfind at position 0 only tests for a prefix. Without a first "Status: " line, nothing is
  // parsed and wellFormed stays false.
  if (!nextLine(line) || line.rfind("Status: ", 0) != 0) return parsed;
  parsed.status = line.substr(8);
  while (nextLine(line)) {
    // "Content:" must be followed by an empty line; the body is then everything after it, CR LF
    // included. For example "Status: 200 OK\r\nContent:\r\n\r\nhi" gives status "200 OK", no
    // headers and body "hi".
    if (line == "Content:") {
      if (!nextLine(line) || !line.empty()) return parsed;
      parsed.body = output.substr(pos);
      parsed.wellFormed = true;
      return parsed;
    }
    std::size_t colon = line.find(": ");
    // A line without ": " stops parsing, and the headers read so far are kept.
    if (colon == std::string::npos) return parsed;
    parsed.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  return parsed;
}

std::string SentText(const TWebResponse& response, bool withHeaders) {
  std::string text = withHeaders ? response.HeaderBlock() : std::string();
  text += response.Content();
  const platform::FileRange tail = response.ContentInFile();
  const std::size_t at = text.size();
  text.resize(at + tail.count);
  for (std::uint64_t done = 0; done < tail.count;) {
    std::size_t n = 0;
    // The file part is read in pieces at growing offsets. A failed or zero-length read cuts the
    // text to the bytes read so far.
    if (!platform::ReadFileAt(tail.file, tail.offset + done, text.data() + at + done, tail.count - done, n) ||
        n == 0) {
      text.resize(at + done);
      break;
    }
    done += n;
  }
  return text;
}

UnreadableFile::UnreadableFile(Fixture& fx, const std::string& rel, const std::string& content)
    : file_(fx.Path(rel)), path_(file_) {
  fx.WriteFile(rel, content);
  // Append mode keeps the content that WriteFile just wrote, while the open handle blocks readers
  // on Windows.
  writer_.open(file_, std::ios::binary | std::ios::app);
  if (!writer_.is_open()) throw std::runtime_error("cannot hold " + file_ + " open");
#ifndef _WIN32
  fs::permissions(fs::path(file_), fs::perms::none);
  std::string probe;
  // When the probe still reads the file, as it does for root, the path switches to /proc/self/mem.
  if (platform::ReadWholeFile(path_, probe) == platform::ReadResult::Ok) path_ = "/proc/self/mem";
  // path_ is cleared unless the chosen path exists and reading it gives Failed.
  if (!platform::FileExists(path_) ||
      platform::ReadWholeFile(path_, probe) != platform::ReadResult::Failed) {
    path_.clear();
  }
#endif
}

UnreadableFile::~UnreadableFile() {
#ifndef _WIN32
  // Readable again once the test is done with it.
  std::error_code ec;
  // Owner permissions come back before the fixture's destructor removes the folder; errors are
  // ignored.
  fs::permissions(fs::path(file_), fs::perms::owner_all, ec);
#endif
}

Env FromOwnPage(Env env) {
  std::string host, origin;
  for (const auto& [name, value] : env) {
    if (name == "HTTP_HOST") host = value;
    if (name == "HTTP_ORIGIN") origin = value;
  }
  if (host.empty()) {
    host = "localhost";
    env.emplace_back("HTTP_HOST", host);
  }
  if (origin.empty()) env.emplace_back("HTTP_ORIGIN", "http://" + host);
  return env;
}

}  // namespace proctest
