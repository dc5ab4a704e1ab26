// The child runners of tessalin and brannock under load: time-outs in a row,
// very large and empty outputs, a large request body and request lengths
// that do not match the body.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "tests/support/process_test.h"

namespace {

namespace fs = std::filesystem;
using proctest::Env;

// The stand-in interpreter and handler, under a name of its own so that its
// processes can be told from any other in the process table.
const std::string ChildName = "stressperl.exe";

// tessalin and brannock side by side, both running the stand-in child: as
// tessalin's interpreter on a script, as brannock's handler on a file.
class Relays : public ::testing::Test {
 protected:
  void SetUp() override {
    tessalin = fx.CopyProgram("tessalin");
    brannock = fx.CopyProgram("brannock");
    child = fx.CopyProgram("cgi_child", ChildName);
    fx.MakeDir("tmp");
    SetTimeout(60000);
  }

  void SetTimeout(int ms) {
    fx.WriteFile("modules.dat", "[tessalin]\r\nPerlPath=" + child + "\r\nTimeout=" +
                                    std::to_string(ms) + "\r\n\r\n[brannock]\r\nExecutable=" +
                                    child + "\r\n\r\n");
  }

  // Writes the directive file and returns its path.
  std::string Script(const std::string& directives) {
    fx.WriteFile("cgi/run.pl", directives);
    return fx.Path("cgi/run.pl");
  }

  proctest::Result Request(const std::string& exe, const std::string& method,
                           const std::string& body, const std::string& contentLength,
                           int timeoutMs = 120000) {
    Env env = {{"URL", "/cgi/run.pl"},
               {"PATH_TRANSLATED", fx.Path("cgi/run.pl")},
               {"REQUEST_METHOD", method},
               {"SERVER_PROTOCOL", "HTTP/1.1"}};
    if (!contentLength.empty()) env.emplace_back("CONTENT_LENGTH", contentLength);
    // The temporary folder by both platforms' names for it.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.emplace_back(name, temporaryFolder);
    proctest::Result r = proctest::Run(exe, env, body, "", "", timeoutMs);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    return r;
  }

  // Nothing of a run is left in the temporary folder.
  bool TemporaryFolderEmpty() const { return fx.List("tmp").empty(); }

  proctest::Fixture fx;
  std::string tessalin, brannock, child;
  std::string temporaryFolder = fx.Path("tmp");
};

// ---- process table (Linux) ------------------------------------------------

struct ProcessInfo {
  std::string pid, comm, cmdline;
  char state = '?';
  std::string ppid;
};

// Empty when the file cannot be read, as a process's files cannot once it
// has ended while the table is read.
std::string Slurp(const fs::path& path) {
  std::string content;
  if (platform::ReadWholeFile(path.string(), content) != platform::ReadResult::Ok) return "";
  return content;
}

std::vector<ProcessInfo> ProcessTable() {
  std::vector<ProcessInfo> table;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    const std::string pid = e.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
    const std::string stat = Slurp(e.path() / "stat");
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
      continue;  // ended meanwhile
    ProcessInfo p;
    p.pid = pid;
    p.comm = stat.substr(open + 1, close - open - 1);
    p.state = stat[close + 2];
    const std::size_t ppidEnd = stat.find(' ', close + 4);
    p.ppid = stat.substr(close + 4, ppidEnd - (close + 4));
    p.cmdline = Slurp(e.path() / "cmdline");
    for (char& c : p.cmdline)
      if (c == '\0') c = ' ';
    table.push_back(p);
  }
  return table;
}

std::string OwnPid() {
  std::error_code ec;
  return fs::read_symlink("/proc/self", ec).string();
}

// Processes of a fixture: any whose command line names its folder (the
// module, the script's child, the sleeper it started), and any zombie of the
// stand-in child or of this test process that its parent has not reaped.
// The sleeper, orphaned when its script is ended, is reaped by the system's
// first process in that process's own time (here up to many seconds): its
// zombie is no process of the module's.
std::vector<ProcessInfo> ProcessesOf(const std::string& root) {
  const std::string self = OwnPid();
  std::vector<ProcessInfo> ours;
  for (const ProcessInfo& p : ProcessTable()) {
    const bool zombie =
        p.state == 'Z' && (p.comm == ChildName || p.ppid == self) && p.ppid != "1";
    if (p.cmdline.find(root) != std::string::npos || zombie) ours.push_back(p);
  }
  return ours;
}

// The peak resident memory of a running process (VmHWM); 0 once it is gone.
std::uint64_t PeakResidentKb(const std::string& pid) {
  const std::string status = Slurp(fs::path("/proc") / pid / "status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 6, nullptr, 10);
}

std::string Describe(const std::vector<ProcessInfo>& list) {
  std::string text;
  for (const ProcessInfo& p : list)
    text += p.pid + " " + p.state + " parent " + p.ppid + " (" + p.comm + ") " + p.cmdline + "\n";
  return text;
}

// An ended process is gone from the table once its parent has reaped it,
// a moment after its end.
std::vector<ProcessInfo> LeftOver(const std::string& root) {
  std::vector<ProcessInfo> left;
  for (int waited = 0;; waited += 20) {
    left = ProcessesOf(root);
    if (left.empty() || waited >= 2000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return left;
}

#ifdef _WIN32
constexpr bool HasProcessTable = false;
#else
constexpr bool HasProcessTable = true;
#endif

// Built with AddressSanitizer (GCC names it so, Clang as a feature).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const std::string TimeOutPage =
    "<html><body><h1><center>Process is now terminated</center></body></html>\r\n";

TEST_F(Relays, FiftyTimeOutsInARowLeaveNoProcessBehind) {
  // The script starts a sleeper that shares its output, then sleeps itself:
  // both outlive the time-out by far.
  Script("write X: 1\\n\\nslow\nspawn-sleeper 30000\nsleep 30000\n");

  if (HasProcessTable) {
    // The check sees the processes of a run while they are there.
    SetTimeout(2500);
    std::thread run([&] { Request(tessalin, "GET", "", "", 20000); });
    std::vector<ProcessInfo> seen;
    for (int attempt = 0; attempt < 200 && seen.size() < 3; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      seen = ProcessesOf(fx.Path());
    }
    run.join();
    EXPECT_EQ(seen.size(), 3u) << "module, script child and sleeper expected:\n" << Describe(seen);
    const std::vector<ProcessInfo> left = LeftOver(fx.Path());
    EXPECT_TRUE(left.empty()) << Describe(left);
  }

  // Under Wine a process takes longer to start: the time-out still comes
  // before the script's end, whatever it reached by then.
  SetTimeout(proctest::UnderWine() ? 400 : 100);
  for (int i = 0; i < 50; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // A sleeper that escaped the end of the tree would hold the module's
    // pipe open and the module with it: a run that is not answered within
    // 20 s fails here.
    const proctest::Result r = Request(tessalin, "GET", "", "", 20000);
    const auto took = std::chrono::steady_clock::now() - start;
    const proctest::CgiOutput out = proctest::ParseCgi(r.output);
    ASSERT_EQ(out.status, "500 Internal Server Error") << "run " << i << "\n" << r.output;
    ASSERT_EQ(out.body, TimeOutPage) << "run " << i;
    EXPECT_LT(took, std::chrono::seconds(10)) << "run " << i;
    if (HasProcessTable) {
      const std::vector<ProcessInfo> left = LeftOver(fx.Path());
      ASSERT_TRUE(left.empty()) << "run " << i << ":\n" << Describe(left);
    }
  }
}

// ---- large and empty outputs ----------------------------------------------

// FNV-1a over a stream of pieces.
struct Checksum {
  std::uint64_t value = 14695981039346656037ull;
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      value ^= c;
      value *= 1099511628211ull;
    }
  }
};

const std::string Unit = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";  // 64
// 257 MB: a megabyte more than a module holds in memory.
constexpr long long Units = 4 * 1024 * 1024 + 16 * 1024;
constexpr std::size_t HeldInMemory = std::size_t(256) << 20;

const std::string ErrorPage = "<html><body><h1><center>Internal Server Error</center></body></html>\r\n";

TEST_F(Relays, MoreThanTheMemoryHoldsArrivesWhole) {
  ASSERT_EQ(Unit.size(), 64u);
  Script("write Content-type: application/octet-stream\\r\\n\\r\\nHEAD-\nrepeat " +
         std::to_string(Units) + " " + Unit + "\nwrite -TAIL\n");
  Checksum expected;
  expected.Add("HEAD-");
  for (long long i = 0; i < Units; ++i) expected.Add(Unit);
  expected.Add("-TAIL");
  const std::size_t expectedSize = static_cast<std::size_t>(Units) * Unit.size() + 10;

  for (const std::string* exe : {&tessalin, &brannock}) {
    SCOPED_TRACE(*exe);
    const proctest::Result r = Request(*exe, "GET", "", "");
    const std::size_t cut = r.output.find("Content:\r\n\r\n");
    ASSERT_NE(cut, std::string::npos) << r.output.substr(0, 2000);
    const std::size_t bodyStart = cut + 12;
    const proctest::CgiOutput head = proctest::ParseCgi(r.output.substr(0, bodyStart));
    ASSERT_TRUE(head.wellFormed);
    EXPECT_EQ(head.status, "200 OK");
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(expectedSize));
    const std::string_view body(r.output.data() + bodyStart, r.output.size() - bodyStart);
    ASSERT_EQ(body.size(), expectedSize);
    Checksum got;
    got.Add(body);
    EXPECT_EQ(got.value, expected.value);
    EXPECT_TRUE(TemporaryFolderEmpty());
  }

  // Where the rest cannot be written, the answer is an error.
  fx.WriteFile("not-a-folder", "x");
  temporaryFolder = fx.Path("not-a-folder");
  for (const std::string* exe : {&tessalin, &brannock}) {
    SCOPED_TRACE(*exe + ", no temporary folder");
    const proctest::CgiOutput out = proctest::ParseCgi(Request(*exe, "GET", "", "").output);
    EXPECT_EQ(out.status, "500 Internal Server Error");
    EXPECT_EQ(out.body, ErrorPage);
  }
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// A child that writes without end: the module holds a bounded amount of it
// in memory and answers status 500. The figure is what the module adds to
// its own peak on a short answer, in the same build. AddressSanitizer's
// shadow memory adds an eighth of every byte held on top of it, so a
// sanitized build checks the answer and that nothing is left behind (its
// leak check gives a module that leaks an exit code of its own), not the
// figure.
TEST_F(Relays, OutputWithoutEndCostsBoundedMemory) {
  fx.WriteFile("modules.dat", "[tessalin]\r\nPerlPath=" + child + "\r\nTimeout=3000\r\n\r\n"
                              "[brannock]\r\nExecutable=" + child + "\r\nTimeout=3000\r\n\r\n");
  // The module's answer, and its peak memory read while it runs (its own
  // figure, without its child's).
  const auto answerAndPeak = [&](const std::string& exe, std::uint64_t& peakKb) {
    std::atomic<bool> done{false};
    peakKb = 0;
    std::thread watch([&] {
      const std::string name = &exe == &tessalin ? "tessalin.exe" : "brannock.exe";
      while (!done) {
        for (const ProcessInfo& p : ProcessesOf(fx.Path())) {
          if (p.comm == name) peakKb = std::max(peakKb, PeakResidentKb(p.pid));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const proctest::CgiOutput out = proctest::ParseCgi(Request(exe, "GET", "", "", 60000).output);
    done = true;
    watch.join();
    return out;
  };
  for (const std::string* exe : {&tessalin, &brannock}) {
    SCOPED_TRACE(*exe);
    // The child sleeps so that the module is seen while it waits.
    Script("write Content-type: text/plain\\n\\nshort\nsleep 300\n");
    std::uint64_t baselineKb = 0;
    EXPECT_EQ(answerAndPeak(*exe, baselineKb).body, "short");

    Script("write Content-type: text/plain\\n\\n\nrepeat 1000000000000 " + Unit + "\n");
    std::uint64_t peakKb = 0;
    const proctest::CgiOutput out = answerAndPeak(*exe, peakKb);
    // The time-out or the size limit, whichever comes first.
    EXPECT_EQ(out.status, "500 Internal Server Error");
    EXPECT_TRUE(out.body == ErrorPage || out.body == TimeOutPage) << out.body;
    if (HasProcessTable && !kAddressSanitizer) {
      EXPECT_GT(baselineKb, 0u);
      EXPECT_GT(peakKb, baselineKb);
      EXPECT_LT(peakKb - baselineKb, HeldInMemory / 1024 + 16 * 1024) << "from " << baselineKb << " KB";
    }
    EXPECT_TRUE(TemporaryFolderEmpty());
  }
}

TEST_F(Relays, ChildThatWritesNothing) {
  // The handler's empty output is the empty answer: status 200, the
  // framework's content type, no content and no length. A script without a
  // header block is no CGI answer.
  const std::string empty = "Status: 200 OK\r\nContent-Type: text/html\r\nContent:\r\n\r\n";
  const std::string error =
      "<html><body><h1><center>Internal Server Error</center></body></html>\r\n";
  for (const std::string& directives : {std::string(), std::string("exit 0\n")}) {
    Script(directives);
    SCOPED_TRACE("on \"" + directives + "\"");
    for (const std::string method : {"GET", "POST"}) {
      const std::string body = method == "POST" ? "a=1" : "";
      EXPECT_EQ(Request(brannock, method, body, body.empty() ? "" : "3").output, empty);
      const proctest::CgiOutput out =
          proctest::ParseCgi(Request(tessalin, method, body, body.empty() ? "" : "3").output);
      EXPECT_EQ(out.status, "500 Internal Server Error");
      EXPECT_EQ(out.body, error);
    }
  }
}

// ---- request bodies ---------------------------------------------------------

TEST_F(Relays, TenMegabyteBodyReachesTheChildWhole) {
  std::string body;
  body.reserve(10 * 1024 * 1024);
  for (std::size_t i = 0; body.size() < 10 * 1024 * 1024; ++i)
    body += static_cast<char>('a' + i % 26);
  Script("write Content-type: text/plain\\r\\n\\r\\n\nstdin-count\n");
  for (const std::string* exe : {&tessalin, &brannock}) {
    SCOPED_TRACE(*exe);
    const proctest::CgiOutput out = proctest::ParseCgi(
        Request(*exe, "POST", body, std::to_string(body.size())).output);
    EXPECT_EQ(out.status, "200 OK");
    EXPECT_EQ(out.body, std::to_string(body.size()));
  }

  // A child that reads none of it and ends: the body, far larger than a
  // pipe holds, cannot hold up the answer.
  Script("write Content-type: text/plain\\r\\n\\r\\nunread\n");
  for (const std::string* exe : {&tessalin, &brannock}) {
    SCOPED_TRACE(*exe + ", body left unread");
    const proctest::CgiOutput out = proctest::ParseCgi(
        Request(*exe, "POST", body, std::to_string(body.size()), 30000).output);
    EXPECT_EQ(out.status, "200 OK");
    EXPECT_EQ(out.body, "unread");
  }
}

TEST_F(Relays, ContentLengthThatDoesNotMatchTheBody) {
  // The module reads at most CONTENT_LENGTH bytes, and stops at the end of
  // its input; a length that is no positive 32-bit number reads nothing.
  struct Case {
    const char* contentLength;
    const char* body;
    const char* arrives;
  };
  const Case cases[] = {
      {"100", "abc", "abc"},        {"2147483647", "abc", "abc"},
      {"2", "abcdef", "ab"},        {"0x2", "abcdef", "ab"},
      {"0", "abc", ""},             {"-5", "abc", ""},
      {"-1", "abc", ""},            {"abc", "abc", ""},
      {"12abc", "abc", ""},         {"99999999999", "abc", ""},
      {"", "abc", ""},
  };
  Script("write Content-type: text/plain\\r\\n\\r\\n[\nstdin\nwrite ]\n");
  for (const Case& c : cases) {
    for (const std::string* exe : {&tessalin, &brannock}) {
      SCOPED_TRACE(*exe + " CONTENT_LENGTH=\"" + c.contentLength + "\"");
      const proctest::CgiOutput out =
          proctest::ParseCgi(Request(*exe, "POST", c.body, c.contentLength, 30000).output);
      EXPECT_EQ(out.status, "200 OK");
      EXPECT_EQ(out.body, std::string("[") + c.arrives + "]");
    }
  }
}

#ifndef _WIN32
// tessalin or brannock with its child running, started as the server starts
// it; the test then ends it as a server that gives up would. By default the
// child has started a process of its own too.
class EndedByTheServer : public Relays, public ::testing::WithParamInterface<const char*> {
 protected:
  void Start(const std::string& directives = "spawn-sleeper 30000\nsleep 30000\n",
             std::size_t processes = 3) {
    fx.WriteFile("modules.dat", "[tessalin]\r\nPerlPath=" + child + "\r\nTimeout=60000\r\n\r\n"
                                "[brannock]\r\nExecutable=" + child + "\r\n");
    Script(directives);
    const std::string& exe = std::string(GetParam()) == "tessalin" ? tessalin : brannock;
    std::string block;
    for (const std::string& entry :
         std::vector<std::string>{"URL=/cgi/run.pl", "PATH_TRANSLATED=" + fx.Path("cgi/run.pl"),
                                  "REQUEST_METHOD=GET", "SERVER_PROTOCOL=HTTP/1.1"})
      block += entry + '\0';
    block += '\0';
    ASSERT_TRUE(platform::MakePipe(out));
    ASSERT_TRUE(module.Start(platform::QuoteArgument(exe), block, "", platform::InvalidHandle,
                             out.WriteEnd.Get(), out.WriteEnd.Get()));
    out.WriteEnd.Close();
    // The module, its child and what the child started.
    std::vector<ProcessInfo> seen;
    for (int attempt = 0; attempt < 500 && seen.size() < processes; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      seen = ProcessesOf(fx.Path());
    }
    ASSERT_EQ(seen.size(), processes) << Describe(seen);
  }
  void ExpectNothingLeft() {
    EXPECT_EQ(module.Wait(10000), platform::WaitResult::Ended);
    out.ReadEnd.Close();
    const std::vector<ProcessInfo> left = LeftOver(fx.Path());
    EXPECT_TRUE(left.empty()) << Describe(left);
  }
  platform::Pipe out;
  platform::Process module;
};

TEST_P(EndedByTheServer, TerminatingSignalEndsTheChildsTree) {
  Start();
  ::kill(static_cast<pid_t>(platform::testing::ProcessId(module)), SIGTERM);
  ExpectNothingLeft();
}

TEST_P(EndedByTheServer, ClosedOutputEndsTheChildsTree) {
  Start();
  out.ReadEnd.Close();
  ExpectNothingLeft();
}

// SIGKILL, which the module never sees (the out-of-memory killer, kill -9):
// its direct child still ends with it.
TEST_P(EndedByTheServer, KilledModuleTakesItsChild) {
  Start("sleep 30000\n", 2);
  ::kill(static_cast<pid_t>(platform::testing::ProcessId(module)), SIGKILL);
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Modules, EndedByTheServer, ::testing::Values("tessalin", "brannock"));

// A handler that writes without end where the memory runs out before the
// module's own limit: the handler ends and the answer is status 500, never
// an abort.
TEST_F(Relays, OutputBeyondTheMemoryIsAnError) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  fx.WriteFile("modules.dat", "[brannock]\r\nExecutable=" + child + "\r\n");
  Script("write X: 1\\n\\n\nrepeat 1000000000000 0123456789abcdef\n");
  const proctest::Env env = {{"URL", "/cgi/run.pl"},
                             {"PATH_TRANSLATED", fx.Path("cgi/run.pl")},
                             {"REQUEST_METHOD", "GET"},
                             {"SERVER_PROTOCOL", "HTTP/1.1"}};
  // The limit holds for the module alone: the handler starts without it.
  const proctest::Result r = proctest::Run(
      "/bin/sh", env, "",
      "-c \"ulimit -v 200000 && exec '" + brannock + "'\"", "", 120000);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  const proctest::CgiOutput out = proctest::ParseCgi(r.output);
  EXPECT_EQ(out.status, "500 Internal Server Error") << r.output.substr(0, 300);
  EXPECT_EQ(out.body, ErrorPage);
  const std::vector<ProcessInfo> left = LeftOver(fx.Path());
  EXPECT_TRUE(left.empty()) << Describe(left);
}
#endif

}  // namespace
