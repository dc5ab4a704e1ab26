/*
 * Tests the platform layer's process and standard-stream calls by starting helper programs and
 * comparing what they write back: cgi_child follows a directive file, and platform_probe follows a
 * verb. The Child helper starts a process straight through platform::Process and reads its output
 * to the end. The other tests go through proctest::Run, which also feeds input, applies a time-out
 * and collects the exit code. The POSIX-only tests read /proc to check reaping, inherited
 * descriptors and signal masks. The last test checks ParseCgi, which the stress tests rely on to
 * split answers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/system.h"
#include "platform/testing.h"
#include "tests/support/process_test.h"
#include "tests/support/time_out.h"

namespace fs = std::filesystem;

namespace {

using proctest::Block;
using proctest::kWindows;
using proctest::Quoted;

// Starts cgi_child on a directive file through the layer directly, with
// standard output and error on one pipe, and collects the output.
struct Child {
  // One Process with two pipes: in feeds the child's standard input, and out carries its standard
  // output and error merged.
  platform::Process process;
  platform::Pipe in, out;
  bool started = false;

  Child(const std::string& commandLine, const std::string& env, const std::string& dir = "") {
    EXPECT_TRUE(platform::MakePipe(in));
    EXPECT_TRUE(platform::MakePipe(out));
    // The child gets in's read end as input and out's write end as both output and error.
    started = process.Start(commandLine, env, dir, in.ReadEnd.Get(), out.WriteEnd.Get(),
                            out.WriteEnd.Get());
    // The parent must drop its copies of the child's ends. If out.WriteEnd stayed open here,
    // ReadAll would never see end of file. Tests close in.WriteEnd themselves so the child meets
    // end of input.
    in.ReadEnd.Close();
    out.WriteEnd.Close();
  }
  std::string ReadAll() {
    std::string text;
    char buf[4096];
    while (std::size_t n = platform::ReadHandle(out.ReadEnd.Get(), buf, sizeof buf)) text.append(buf, n);
    return text;
  }
};

TEST(Process, EnvironmentBlockPassedExactly) {
  proctest::Fixture fx;
  fx.WriteFile("d.txt", "env\n");
  // The entries are unsorted and include an empty value, a value holding '=' and a lowercase name,
  // so the block must reach the child byte for byte and in order.
  const std::vector<std::string> entries = {"ZED=last letter first", "A=1", "EMPTY=",
                                            "WITH_EQ=a=b", "lower=case"};
  Child c(Quoted(proctest::ProgramPath("cgi_child")) + " " + Quoted(fx.Path("d.txt")),
          Block(entries));
  ASSERT_TRUE(c.started);
  // Closing the input end means the child never waits on an input that stays open.
  c.in.WriteEnd.Close();
  std::string expected;
  for (const std::string& e : entries) expected += e + "\n";
  EXPECT_EQ(proctest::WithoutWineVariables(c.ReadAll()), expected);
  EXPECT_EQ(c.process.Wait(30000), platform::WaitResult::Ended);
  EXPECT_EQ(c.process.ExitCode(), 0);
}

TEST(Process, EmptyEnvironmentBlockGivesNoVariables) {
  proctest::Fixture fx;
  fx.WriteFile("d.txt", "env\nwrite end\n");
  // An empty string and a single NUL must both count as an empty block, leaving the child no
  // variables, so only "end" is printed.
  for (const std::string& block : {std::string(), std::string(1, '\0')}) {
    Child c(Quoted(proctest::ProgramPath("cgi_child")) + " " + Quoted(fx.Path("d.txt")), block);
    ASSERT_TRUE(c.started);
    c.in.WriteEnd.Close();
    EXPECT_EQ(proctest::WithoutWineVariables(c.ReadAll()), "end");
  }
}

TEST(Process, RunPassesGivenVariablesFirstInOrder) {
  proctest::Fixture fx;
  fx.CopyProgram("cgi_child");
  fx.WriteFile("d.txt", "env\n");
  // Run puts the given pairs first, in the order given (B before A), ahead of the few variables
  // the loop below copies from this process.
  proctest::Result r = proctest::Run(fx.Path("cgi_child.exe"), {{"B", "2"}, {"A", "1"}}, "", "d.txt");
  std::string expected = "B=2\nA=1\n";
  // Only these names carry over from this process, and only those set here, so an unset one adds
  // nothing to the expected text.
  for (const char* name : {"PATH", "SystemRoot", "WINDIR", "COMSPEC"}) {
    if (proctest::UnderWine() && std::string(name) == "SystemRoot") continue;  // moved by Wine
    std::string value = platform::GetEnvWhole(name);
    if (!value.empty()) expected += std::string(name) + "=" + value + "\n";
  }
  EXPECT_EQ(proctest::WithoutWineVariables(r.output), expected) << "as received:\n" << r.output;
}

TEST(Process, GetEnvBufferedLimit) {
  struct Case {
    std::size_t length;
    bool whole;
  };
  // The buffered read returns values of up to 4095 characters and an empty string from 4096 on,
  // while GetEnvWhole still reports the full length: 4096 gives "[]4096".
  const Case cases[] = {{0, true}, {1, true}, {4095, true}, {4096, false}, {10000, false}};
  for (const Case& c : cases) {
    std::string value(c.length, 'v');
    proctest::Result r = proctest::Run(proctest::ProgramPath("platform_probe"),
                                       {{"PROBE_VALUE", value}}, "", "getenv PROBE_VALUE");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.output, "[" + (c.whole ? value : "") + "]" + std::to_string(c.length))
        << "length " << c.length;
  }
  proctest::Result absent =
      proctest::Run(proctest::ProgramPath("platform_probe"), {}, "", "getenv PROBE_VALUE");
  // An unset variable reads as empty both ways, so the output is "[]0".
  EXPECT_EQ(absent.output, "[]0");
}

// The probe is linked as the modules are: the separators of the locale that
// LANG names reach it, and printf's numbers are "C" again afterwards.
TEST(Process, UserNumberFormatFollowsLang) {
  if (kWindows) GTEST_SKIP() << "Windows takes the user's locale, not LANG";
  if (!proctest::LocaleInstalled("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated here";
  // Output is the thousands separator, then the decimal separator, then printf's 2.5. A locale
  // that does not exist falls back to C's ',' and '.'. The 2.5 always has a point, so printf's
  // locale is not switched by UserNumberFormat.
  const struct {
    const char* lang;
    const char* output;
  } cases[] = {
      {"de_DE.UTF-8", "[.,]2.5"},
      {"C", "[,.]2.5"},
      {"xx_NONE.UTF-8", "[,.]2.5"},  // no such locale
  };
  for (const auto& c : cases) {
    const proctest::Result r =
        proctest::Run(proctest::ProgramPath("platform_probe"), {{"LANG", c.lang}}, "", "numbers");
    EXPECT_EQ(r.output, c.output) << c.lang;
  }
}

TEST(Process, ReadStdinStopsAtCountOrEnd) {
  struct Case {
    std::string input, count, expected;
  };
  const Case cases[] = {
      {"abcdef", "3", "[abc]"},
      {"abc", "10", "[abc]"},  // ends with the input, does not wait for more
      {"", "5", "[]"},
      {std::string("a\0\r\nb", 5), "5", std::string("[a\0\r\nb]", 7)},  // binary, no CR LF change
  };
  for (const Case& c : cases) {
    proctest::Result r =
        proctest::Run(proctest::ProgramPath("platform_probe"), {}, c.input, "stdin " + c.count);
    // A false timedOut shows ReadStdin returns at end of input instead of waiting until it has the
    // count.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output, c.expected) << c.count;
  }
}

TEST(Process, ExecutablePath) {
  proctest::Result r = proctest::Run(proctest::ProgramPath("platform_probe"), {}, "", "exepath");
  // ExecutablePath must give back exactly the path the probe was started by.
  EXPECT_EQ(r.output, proctest::ProgramPath("platform_probe"));
}

TEST(Process, StdinEchoedToItsEndAndOutputBinary) {
  proctest::Fixture fx;
  fx.CopyProgram("cgi_child");
  fx.WriteFile("d.txt", "stdin\nwrite |\\r\\n\\0\\x41\\\\end\n");
  std::string input;
  // 300000 bytes of values 0 to 250, far more than a pipe holds, so input and output must both be
  // streamed while the child runs.
  for (int i = 0; i < 300000; ++i) input += static_cast<char>(i % 251);
  proctest::Result r = proctest::Run(fx.Path("cgi_child.exe"), {}, input, "d.txt");
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  // The directive's escapes become '|', CR, LF, NUL, 'A', a backslash and "end": 9 bytes, which is
  // why the length is given explicitly.
  EXPECT_EQ(r.output, input + std::string("|\r\n\0A\\end", 9));
}

TEST(Process, LargeOutputWhileInputUnread) {
  // writes far more than a pipe holds before it reads (or never reads) its input
  proctest::Fixture fx;
  fx.CopyProgram("cgi_child");
  // 200000 repeats of 10 characters make 2000000 bytes of output. stdin-count then prints the
  // input's length, "500000".
  fx.WriteFile("reads.txt", "repeat 200000 0123456789\nstdin-count\n");
  // This child never reads its 500000 bytes of input and exits with 4. Run must neither block
  // writing that input nor lose output.
  fx.WriteFile("ignores.txt", "repeat 200000 0123456789\nexit 4\n");
  const std::string input(500000, 'i');
  proctest::Result reads = proctest::Run(fx.Path("cgi_child.exe"), {}, input, "reads.txt");
  EXPECT_FALSE(reads.timedOut);
  EXPECT_EQ(reads.output.size(), 2000000u + 6u);
  EXPECT_EQ(reads.output.substr(2000000), "500000");
  proctest::Result ignores = proctest::Run(fx.Path("cgi_child.exe"), {}, input, "ignores.txt");
  EXPECT_FALSE(ignores.timedOut);
  EXPECT_EQ(ignores.output.size(), 2000000u);
  EXPECT_EQ(ignores.exitCode, 4);
}

TEST(Process, ArgumentsAndCurrentFolder) {
  proctest::Fixture fx;
  fx.MakeDir("work dir");
  // The folder name holds a blank, so the program path itself needs quoting.
  std::string exe = fx.CopyProgram("cgi_child", "bin dir/cgi_child.exe");
  fx.WriteFile("bin dir/d.txt", "args\ncwd\n");
  // started as a handler on a file: both quoted, in the given folder
  proctest::Result r = proctest::Run(exe, {}, "", Quoted(fx.Path("bin dir/d.txt")) +
                                                      " plain \"two words\" a\\\"b",
                                     fx.Path("work dir"));
  EXPECT_EQ(r.output, fx.Path("bin dir/d.txt") + "\nplain\ntwo words\na\"b\n" +
                          fx.Path("work dir") + "\n");
  // as an interpreter on a script name relative to its folder
  proctest::Result rel = proctest::Run(exe, {}, "", "d.txt");
  EXPECT_EQ(rel.output, "d.txt\n" + fx.Path("bin dir") + "\n");

  // a relative program path is taken from the caller's folder, not the child's
  const std::string here = platform::CurrentDirectory() + platform::PathDelim;
  // A precondition: exe must lie under the current folder so its prefix can be cut off to make a
  // relative path.
  ASSERT_EQ(exe.compare(0, here.size(), here), 0);
  Child c(Quoted(exe.substr(here.size())) + " " + Quoted(fx.Path("bin dir/d.txt")), Block({}),
          fx.Path("work dir"));
  ASSERT_TRUE(c.started);
  c.in.WriteEnd.Close();
  EXPECT_EQ(c.ReadAll(), fx.Path("bin dir/d.txt") + "\n" + fx.Path("work dir") + "\n");
}

TEST(Process, ExitCodeAndCloseStdout) {
  proctest::Fixture fx;
  fx.CopyProgram("cgi_child");
  // After close-stdout the later write is lost. Run must still wait for the exit and report 9
  // although the output pipe closed earlier.
  fx.WriteFile("d.txt", "write a\nclose-stdout\nsleep 200\nwrite lost\nexit 9\n");
  proctest::Result r = proctest::Run(fx.Path("cgi_child.exe"), {}, "", "d.txt");
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.output, "a");
  EXPECT_EQ(r.exitCode, 9);
}

TEST(Process, ProgramThatCannotBeStarted) {
  proctest::Fixture fx;
  fx.WriteFile("notaprogram.exe", "just text\r\n");
  fx.MakeDir("folder");
  // Each line must fail to start: empty, blanks only, a missing file, a folder, and a text file
  // named as a program.
  const std::string lines[] = {
      "",
      "   ",
      Quoted(fx.Path("missing.exe")),
      Quoted(fx.Path("folder")),
      Quoted(fx.Path("notaprogram.exe")),
  };
  for (const std::string& line : lines) {
    platform::Process p;
    platform::Pipe pipe;
    ASSERT_TRUE(platform::MakePipe(pipe));
    EXPECT_FALSE(p.Start(line, Block({"A=1"}), "", pipe.ReadEnd.Get(), pipe.WriteEnd.Get(),
                         pipe.WriteEnd.Get()))
        << line;
    // A failed Start leaves the Process without an id, so testing::ProcessId returns -1.
    EXPECT_EQ(platform::testing::ProcessId(p), -1);
  }
  // a current folder that does not exist
  platform::Process p;
  // Only a missing current folder differs from a good start here, with invalid handles passed for
  // all three streams.
  EXPECT_FALSE(p.Start(Quoted(proctest::ProgramPath("cgi_child")), Block({}), fx.Path("missing dir"),
                       platform::InvalidHandle, platform::InvalidHandle, platform::InvalidHandle));
  proctest::Result missing = proctest::Run(fx.Path("missing.exe"), {});
  EXPECT_FALSE(missing.started);
}

TEST(Process, TimeOutEndsChildAndWhatItStarted) {
  proctest::Fixture fx;
  fx.CopyProgram("cgi_child");
  // the sleeper keeps the output pipe open far longer than the test waits
  struct Case {
    const char* script;
    const char* output;
  };
  fx.WriteFile("hangs.txt", "write started\nspawn-sleeper 120000\nsleep 120000\n");
  fx.WriteFile("leaves.txt", "spawn-sleeper 120000\nwrite parent done\nexit 0\n");
  // A child that ended by itself keeps its output when the end of its tree
  // breaks the pipe that what it started held open.
  const int timeOut = 4000;
  for (const Case& c : {Case{"hangs.txt", "started"}, Case{"leaves.txt", "parent done"}}) {
    const proctest::TStopwatch stopwatch;
    proctest::Result r = proctest::Run(fx.Path("cgi_child.exe"), {}, "", c.script, "", timeOut);
    EXPECT_TRUE(r.started) << c.script;
    // leaves.txt's child exits by itself, so timedOut stays false even though its sleeper holds
    // the pipe open until the tree is ended.
    EXPECT_EQ(r.timedOut, std::string(c.script) == "hangs.txt") << c.script;
    EXPECT_EQ(r.output, c.output) << c.script;
    // Run returns only once the output pipe broke, so the sleeper is gone too
    EXPECT_TRUE(proctest::EndedByTimeOut(stopwatch.ElapsedMs(), timeOut)) << c.script;
  }
}

TEST(Process, WaitTimesOutThenTerminates) {
  proctest::Fixture fx;
  fx.WriteFile("d.txt", "sleep 120000\n");
  Child c(Quoted(proctest::ProgramPath("cgi_child")) + " " + Quoted(fx.Path("d.txt")), Block({}));
  ASSERT_TRUE(c.started);
  // Wait(100) on a 120-second sleep must time out rather than block.
  EXPECT_EQ(c.process.Wait(100), platform::WaitResult::TimedOut);
  c.process.TerminateTree();
  EXPECT_EQ(c.process.Wait(10000), platform::WaitResult::Ended);
  // A child ended by TerminateTree reports exit code 1.
  EXPECT_EQ(c.process.ExitCode(), 1);
  EXPECT_EQ(c.ReadAll(), "");  // the pipe broke with the child's end
}

#ifndef _WIN32
// /proc/<pid> still exists for a zombie, so false here means the process was reaped.
bool ProcessExists(long pid) { return fs::exists("/proc/" + std::to_string(pid)); }

TEST(Process, NoZombieLeft) {
  proctest::Fixture fx;
  fx.WriteFile("quick.txt", "write x\n");
  fx.WriteFile("slow.txt", "sleep 120000\n");
  {
    Child c(Quoted(proctest::ProgramPath("cgi_child")) + " " + Quoted(fx.Path("quick.txt")),
            Block({}));
    ASSERT_TRUE(c.started);
    long pid = platform::testing::ProcessId(c.process);
    EXPECT_EQ(c.ReadAll(), "x");
    EXPECT_EQ(c.process.Wait(30000), platform::WaitResult::Ended);
    // Assigning a fresh Process releases the old one, and the pid must be gone right after.
    c.process = platform::Process();
    EXPECT_FALSE(ProcessExists(pid));
  }
  {
    // ended without a wait: its release reaps it
    Child c(Quoted(proctest::ProgramPath("cgi_child")) + " " + Quoted(fx.Path("quick.txt")),
            Block({}));
    ASSERT_TRUE(c.started);
    long pid = platform::testing::ProcessId(c.process);
    EXPECT_EQ(c.ReadAll(), "x");
    // Polls up to 200 times at 10 ms for state Z, read just after the closing parenthesis of the
    // name in stat, so the release below meets an ended but unreaped child.
    for (int i = 0; i < 200; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string s;
      std::getline(stat, s);
      if (s.find(") Z") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    c.process = platform::Process();
    EXPECT_FALSE(ProcessExists(pid));
  }
  {
    Child c(Quoted(proctest::ProgramPath("cgi_child")) + " " + Quoted(fx.Path("slow.txt")),
            Block({}));
    ASSERT_TRUE(c.started);
    long pid = platform::testing::ProcessId(c.process);
    // The check follows at once, so TerminateTree must end and reap the child before it returns.
    c.process.TerminateTree();
    EXPECT_FALSE(ProcessExists(pid));
  }
}

TEST(Process, ChildGetsOnlyItsStandardHandles) {
  proctest::Fixture fx;
  fx.WriteFile("d.txt", "sleep 120000\n");
  // more of the layer's own descriptors open while the child starts
  platform::Pipe extra;
  ASSERT_TRUE(platform::MakePipe(extra));
  // The lock keeps one more of the layer's descriptors open while the child starts.
  const platform::FileLock lock = platform::LockFileExclusive(fx.Path("x.lock"));
  ASSERT_TRUE(lock.Held());
  Child c(Quoted(proctest::ProgramPath("cgi_child")) + " " + Quoted(fx.Path("d.txt")), Block({}));
  ASSERT_TRUE(c.started);
  const std::string proc = "/proc/" + std::to_string(platform::testing::ProcessId(c.process));
  // wait until the child runs the program (its command line names the script)
  for (int i = 0; i < 500; ++i) {
    std::ifstream cmd(proc + "/cmdline");
    std::string s((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    if (s.find("d.txt") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::set<std::string> fds;
  // Only 0, 1 and 2 may be open in the child. The extra pipe, the lock and the parent's ends of
  // the child's pipes must not be inherited.
  for (const auto& e : fs::directory_iterator(proc + "/fd")) fds.insert(e.path().filename().string());
  EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
  // Ends the 120-second sleeper so the test does not leave it running.
  c.process.TerminateTree();
}

// A volatile sig_atomic_t, so the handler's increments are visible to the test's reads.
volatile sig_atomic_t endings = 0;
void CountEnding(int) { endings = endings + 1; }

// A server's signal to end the program waits for the scope's end, and for
// the end of the scope around it.
TEST(Process, DeferTerminationHoldsEndingSignalsToItsEnd) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  // before keeps each signal's previous action, which is restored at the end of the test.
  struct sigaction count {}, before[3];
  count.sa_handler = CountEnding;
  for (int k = 0; k < 3; ++k) ::sigaction(signals[k], &count, &before[k]);
  for (const int sig : signals) {
    SCOPED_TRACE(sig);
    endings = 0;
    {
      const platform::DeferTermination outer;
      {
        const platform::DeferTermination inner;
        ::raise(sig);
        // The raised signal is held while the inner scope lives, so the handler has not run yet.
        EXPECT_EQ(endings, 0);
      }
      // The inner scope's end does not release it while the outer scope still holds.
      EXPECT_EQ(endings, 0);
    }
    // Delivered once, when the outermost scope ends, despite the nesting.
    EXPECT_EQ(endings, 1);
  }
  for (int k = 0; k < 3; ++k) ::sigaction(signals[k], &before[k], nullptr);
}

// The signals a thread's status line names (SigIgn, SigBlk, ...) as their
// hexadecimal mask; empty when the line is missing.
std::string SignalMask(const std::string& status, const std::string& name) {
  // Searching with the leading newline matches a line that starts with the name. Lines read like
  // "SigIgn:\t0000000000001000".
  const std::size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return "";
  // The 3 skips the newline, the colon and the tab around the name.
  const std::size_t from = at + name.size() + 3;
  // If the last line has no newline, find gives npos and substr takes the rest.
  return status.substr(from, status.find('\n', from) - from);
}

// A child starts as a web server starts a CGI program, whatever the module
// ignores (as InitProcess sets it up) or blocks on the thread that starts it.
TEST(Process, ChildStartsWithNoSignalIgnoredOrBlocked) {
  platform::InitProcess();
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // SIGUSR1 stays blocked on this thread across Start, so the child must not inherit the mask.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
  std::ifstream own("/proc/thread-self/status");
  const std::string ownStatus((std::istreambuf_iterator<char>(own)), std::istreambuf_iterator<char>());
  Child c("/bin/cat /proc/self/status", Block({}));
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(c.started);
  c.in.WriteEnd.Close();
  const std::string childStatus = c.ReadAll();
  EXPECT_EQ(c.process.Wait(30000), platform::WaitResult::Ended);
  // Sixteen zeros are an empty mask as /proc prints it.
  const std::string none(16, '0');
  for (const char* name : {"SigIgn", "SigBlk"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(SignalMask(ownStatus, name), none);  // the module's own are set
    EXPECT_EQ(SignalMask(childStatus, name), none) << childStatus;
  }
}
#endif

TEST(ParseCgi, SplitsStatusHeadersAndBody) {
  // The head is CRLF lines ending in "Content:" and a blank line. "Content:" is not a header, so
  // two headers remain, and each value is split at the first ": ". Later "Content:" lines stay in
  // the body.
  proctest::CgiOutput ok = proctest::ParseCgi(
      "Status: 200 OK\r\nContent-Type: text/html\r\nX-A: b: c\r\nContent:\r\n\r\nbody\r\nContent:\r\n");
  EXPECT_TRUE(ok.wellFormed);
  EXPECT_EQ(ok.status, "200 OK");
  ASSERT_EQ(ok.headers.size(), 2u);
  EXPECT_EQ(ok.headers[1], (std::pair<std::string, std::string>{"X-A", "b: c"}));
  EXPECT_EQ(ok.body, "body\r\nContent:\r\n");
  EXPECT_TRUE(proctest::ParseCgi("Status: 404 Not Found\r\nContent:\r\n\r\n").wellFormed);
  // Rejected: empty input, no head, LF-only lines, no blank line after "Content:", and a header
  // line without a colon.
  for (const char* bad : {"", "body only", "Status: 200 OK\nContent:\n\nx",
                          "Status: 200 OK\r\nContent:\r\nx", "Status: 200 OK\r\nbad line\r\n"}) {
    EXPECT_FALSE(proctest::ParseCgi(bad).wellFormed) << bad;
  }
}

}  // namespace
