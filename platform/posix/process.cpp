// Pipes and child processes on POSIX, started as the modules expect Windows
// to start them: the command line split as a Windows program splits it, the
// program started directly, and only the three standard handles inherited.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/posix/shared.h"
#include "platform/system.h"

namespace platform {

bool MakePipe(Pipe& pipe, std::size_t capacity) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.ReadEnd = Handle(fds[0]);
  pipe.WriteEnd = Handle(fds[1]);
  // Best effort: the system's limit for a process without privileges may
  // be lower.
  if (capacity > 0) {
    int want = static_cast<int>(capacity > (1u << 30) ? (1u << 30) : capacity);
    while (want >= 65536 && ::fcntl(fds[0], F_SETPIPE_SZ, want) < 0) want /= 2;
  }
  return true;
}

namespace {

int DevNull(int flags) { return OpenCloexec("/dev/null", flags); }

// The process group that a terminating signal ends first; 0 for none.
std::atomic<pid_t> treeGroup{0};

void EndTreeThenDie(int sig) {
  const pid_t group = treeGroup.load();
  if (group > 0) ::kill(-group, SIGKILL);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

int ExitCodeOf(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 1; }  // a signal counts as 1

}  // namespace

bool StartChild(const std::string& commandLine, const std::string& environment,
                const std::string& currentDir, NativeHandle stdIn, NativeHandle stdOut,
                NativeHandle stdErr, bool ownGroup, NativeHandle& process, Handle&) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) return false;
  std::string program = args[0];
  const std::string& dir = currentDir;
  // A relative program path names a file from the module's folder, not from
  // the child's: the child changes folder before the program is loaded.
  if (!program.empty() && program[0] != '/' && !dir.empty()) {
    program = CurrentDirectory() + "/" + program;
  }

  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are made.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string envCopy = environment;
  envCopy.push_back('\0');  // an unterminated last entry still ends
  std::vector<char*> envp;
  for (std::size_t pos = 0; pos < envCopy.size();) {
    std::size_t end = envCopy.find('\0', pos);
    if (end == pos) break;  // the closing NUL
    envp.push_back(envCopy.data() + pos);
    pos = end + 1;
  }
  envp.push_back(nullptr);

  int fds[3] = {static_cast<int>(stdIn), static_cast<int>(stdOut), static_cast<int>(stdErr)};
  Handle nullDevice[3];
  for (int k = 0; k < 3; ++k) {
    if (fds[k] < 0) {
      nullDevice[k] = Handle(DevNull(k == 0 ? O_RDONLY : O_WRONLY));
      fds[k] = static_cast<int>(nullDevice[k].Get());
    }
  }

  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return false;
  Handle statusRead(status[0]), statusWrite(status[1]);
  long maxFd = ::sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  const pid_t parent = ::getpid();

  // No signal reaches the child before its dispositions are the defaults:
  // until then a handler of this process could run in it.
  sigset_t all, callerMask;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &callerMask);
  pid_t pid = ::fork();
  if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
  if (pid < 0) return false;
  if (pid == 0) {
    // Tells the parent why the child cannot run, and ends it.
    const auto fail = [&status] {
      const int err = errno;
      ::write(status[1], &err, sizeof err);
      ::_exit(127);
    };
    // A child starts as a web server starts a CGI program: no signal that
    // this process ignores (SIGPIPE, SIGXFSZ) or handles stays so, and none
    // is blocked (the mask is emptied just before the exec).
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
    }
    if (ownGroup) {
#ifdef PR_SET_PDEATHSIG
      // The child ends when the thread that started it ends, however the
      // process is ended (SIGKILL too). A parent that ended before the
      // request would never send the signal: the child does not run then.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
      if (::getppid() != parent) ::_exit(127);
#endif
      ::setpgid(0, 0);
    }
    // Move the three handles above the standard slots first, so that one of
    // them sitting at 0, 1 or 2 is not overwritten by another's dup2.
    int high[3];
    for (int k = 0; k < 3; ++k) {
      high[k] = ::fcntl(fds[k], F_DUPFD_CLOEXEC, 3);
      if (high[k] < 0) fail();
    }
    for (int k = 0; k < 3; ++k) {
      if (::dup2(high[k], k) < 0) fail();
    }
    // Descriptors that this process inherited without close-on-exec stay
    // out of the child as well.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
    {
      for (int fd = 3; fd < maxFd; ++fd) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
      }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) fail();
    ::execve(program.c_str(), argv.data(), envp.data());
    fail();
  }

  if (ownGroup) ::setpgid(pid, pid);  // also from here, so the group exists before we return
  statusWrite.Close();
  int err = 0;
  ssize_t n;
  do {
    n = ::read(static_cast<int>(statusRead.Get()), &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  process = pid;
  return true;
}

WaitResult Process::Wait(int timeoutMs) {
  if (handle_ == InvalidHandle) return WaitResult::Failed;
  if (reaped_) return WaitResult::Ended;
  const pid_t pid = static_cast<pid_t>(handle_);
  int st = 0;
  const auto reaped = [&] {
    reaped_ = true;
    exitCode_ = ExitCodeOf(st);
    return WaitResult::Ended;
  };
  if (timeoutMs < 0) {
    for (;;) {
      pid_t r = ::waitpid(pid, &st, 0);
      if (r == pid) return reaped();
      if (r < 0 && errno != EINTR) return WaitResult::Failed;
    }
  }
  const std::int64_t deadline = TickCountMs() + timeoutMs;
#ifdef SYS_pidfd_open
  // A process descriptor becomes readable at the child's end, so the wait
  // ends with the child rather than at the next look.
  const Handle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd.Valid()) {
    for (;;) {
      pid_t r = ::waitpid(pid, &st, WNOHANG);
      if (r == pid) return reaped();
      if (r < 0 && errno != EINTR) return WaitResult::Failed;
      const std::int64_t left = deadline - TickCountMs();
      if (left <= 0) return WaitResult::TimedOut;
      struct pollfd pfd = {static_cast<int>(pidfd.Get()), POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
    }
  }
#endif
  int sleepUs = 200;
  for (;;) {
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) return reaped();
    if (r < 0 && errno != EINTR) return WaitResult::Failed;
    std::int64_t left = deadline - TickCountMs();
    if (left <= 0) return WaitResult::TimedOut;
    std::int64_t us = sleepUs;
    if (us > left * 1000) us = left * 1000;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    if (sleepUs < 10000) sleepUs *= 2;
  }
}

void Process::TerminateTree() {
  if (handle_ == InvalidHandle) return;
  const pid_t pid = static_cast<pid_t>(handle_);
  ::kill(-pid, SIGKILL);
  if (!reaped_) {
    ::kill(pid, SIGKILL);
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  exitCode_ = 1;
}

void Process::EndTreeWithThisProcess() {
  if (handle_ == InvalidHandle) return;
  static const bool installed = [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = EndTreeThenDie;
    sigemptyset(&sa.sa_mask);
    for (const int sig : EndingSignals) ::sigaction(sig, &sa, nullptr);
    return true;
  }();
  (void)installed;
  treeGroup = static_cast<pid_t>(handle_);
  endsWithThisProcess_ = true;
}

void Process::Release() {
  if (handle_ == InvalidHandle) return;
  const pid_t pid = static_cast<pid_t>(handle_);
  if (endsWithThisProcess_ && treeGroup.load() == pid) treeGroup = 0;
  if (!reaped_) {
    int st;
    pid_t r;
    do {
      r = ::waitpid(pid, &st, WNOHANG);
    } while (r < 0 && errno == EINTR);
  }
  handle_ = InvalidHandle;
  endsWithThisProcess_ = false;
}

}  // namespace platform
