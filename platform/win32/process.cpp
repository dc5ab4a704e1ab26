/*
 * Starts child processes with chosen standard handles, environment and working folder, and waits
 * for them, ends them or lets them go. MakePipe makes non-inheritable pipes. StartChild makes
 * inheritable copies of the three standard handles for its one CreateProcessA call only. When
 * asked, it puts the child in a job of its own before the child's first thread runs. Process uses
 * that job: TerminateTree ends the whole job, EndTreeWithThisProcess sets kill-on-close, and
 * Release clears it again before closing.
 */
#include "platform/process.h"

#include <cstring>

#include "platform/internal.h"
#include "platform/win32/shared.h"

namespace platform {

bool MakePipe(Pipe& pipe, std::size_t capacity) {
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = FALSE;  // children get copies made for them alone
  HANDLE r, w;
  // The size is only a DWORD hint, so capacities above 1 << 30 are capped before the cast and
  // cannot wrap: a capacity of 5 GiB asks for 1 GiB.
  const DWORD size = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  if (!::CreatePipe(&r, &w, &sa, size)) return false;
  pipe.ReadEnd = Handle(FromH(r));
  pipe.WriteEnd = Handle(FromH(w));
  return true;
}

namespace {

// Writes the whole extended limit block, with every other limit zeroed, so passing false leaves
// the job with no limit flags at all; the call's result is not checked.
void KillJobOnClose(NativeHandle job, bool kill) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info;
  std::memset(&info, 0, sizeof info);
  if (kill) info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(H(job), JobObjectExtendedLimitInformation, &info, sizeof info);
}

}  // namespace

bool StartChild(const std::string& commandLine, const std::string& environment,
                const std::string& currentDir, NativeHandle stdIn, NativeHandle stdOut,
                NativeHandle stdErr, bool ownGroup, NativeHandle& process, Handle& group) {
  // Nothing is started and neither process nor group is touched.
  if (commandLine.empty()) return false;
  std::string line = commandLine;  // CreateProcessA may write into it
  std::string block = environment;
  // Makes sure the block ends in one NUL before the final one is added: "A=1" and "A=1\0" both
  // become "A=1\0\0".
  if (block.empty() || block.back() != '\0') block.push_back('\0');
  block.push_back('\0');  // an empty block is two NULs; others end with one more

  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  bool ok = true;
  {
    // Inheritable copies of the child's three handles, for this call only.
    HANDLE self = ::GetCurrentProcess();
    NativeHandle given[3] = {stdIn, stdOut, stdErr};
    HANDLE child[3] = {nullptr, nullptr, nullptr};
    Handle copies[3];
    HANDLE inherit[3];
    DWORD inheritCount = 0;
    // Each slot gets its own inheritable copy unless an earlier slot was given the same handle,
    // and then it shares that copy: stdOut equal to stdErr gives one copy used for both. A missing
    // handle is replaced with the NUL device, opened for reading in slot 0 and for writing
    // otherwise. The first failure sets ok to false and ends the loop.
    for (int k = 0; k < 3 && ok; ++k) {
      for (int j = 0; j < k; ++j) {
        if (given[j] == given[k] && given[k] != InvalidHandle) child[k] = child[j];
      }
      if (child[k] != nullptr) continue;
      if (given[k] == InvalidHandle) {
        SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        child[k] = ::CreateFileA("NUL", k == 0 ? GENERIC_READ : GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
        if (child[k] == INVALID_HANDLE_VALUE) child[k] = nullptr;
      } else if (!::DuplicateHandle(self, H(given[k]), self, &child[k], 0, TRUE,
                                    DUPLICATE_SAME_ACCESS)) {
        child[k] = nullptr;
      }
      if (child[k] == nullptr) {
        ok = false;
      } else {
        // copies owns each distinct handle so it closes when the block ends; inherit names each
        // one once for the attribute list.
        copies[inheritCount] = Handle(FromH(child[k]));
        inherit[inheritCount++] = child[k];
      }
    }

    if (ok) {
      STARTUPINFOEXA si;
      std::memset(&si, 0, sizeof si);
      si.StartupInfo.cb = sizeof(STARTUPINFOA);
      si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
      si.StartupInfo.wShowWindow = SW_HIDE;
      si.StartupInfo.hStdInput = child[0];
      si.StartupInfo.hStdOutput = child[1];
      si.StartupInfo.hStdError = child[2];

      // The explicit list keeps copies made at the same time by another thread
      // out of this child.
      std::string listMemory;
      // With a group the child starts suspended, so it is in its job before it can start processes
      // of its own.
      DWORD flags = ownGroup ? CREATE_SUSPENDED : 0;
      SIZE_T listSize = 0;
      ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
      if (listSize > 0) {
        listMemory.resize(listSize);
        auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
        if (::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
          if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                          inheritCount * sizeof(HANDLE), nullptr, nullptr)) {
            si.lpAttributeList = list;
            si.StartupInfo.cb = sizeof si;
            flags |= EXTENDED_STARTUPINFO_PRESENT;
          } else {
            ::DeleteProcThreadAttributeList(list);
          }
        }
      }
      // bInheritHandles must be TRUE for the listed copies to pass; an empty currentDir leaves the
      // child in this process's working folder.
      ok = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, flags, block.data(),
                            currentDir.empty() ? nullptr : currentDir.c_str(), &si.StartupInfo,
                            &pi) != 0;
      if (si.lpAttributeList != nullptr) ::DeleteProcThreadAttributeList(si.lpAttributeList);
    }
  }  // the copies close: the child holds its own
  if (!ok) return false;

  // The thread handle is held only so that it closes on return; a suspended child is resumed
  // through it.
  const Handle thread(FromH(pi.hThread));
  if (ownGroup) {
    // A job of its own, so that TerminateTree also ends what the child starts.
    Handle job(FromH(::CreateJobObjectA(nullptr, nullptr)));
    // If the job cannot be made or joined, group keeps whatever it held and the child is still
    // resumed and runs outside any job.
    if (job.Valid() && ::AssignProcessToJobObject(H(job.Get()), pi.hProcess)) group = std::move(job);
    ::ResumeThread(H(thread.Get()));
  }
  // The raw process handle now belongs to the caller.
  process = FromH(pi.hProcess);
  return true;
}

WaitResult Process::Wait(int timeoutMs) {
  if (handle_ == InvalidHandle) return WaitResult::Failed;
  // A negative timeout waits without limit; exitCode_ changes only when the process has ended and
  // its code can be read.
  DWORD r = ::WaitForSingleObject(H(handle_), timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (r == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(H(handle_), &code)) exitCode_ = static_cast<int>(code);
    return WaitResult::Ended;
  }
  return r == WAIT_TIMEOUT ? WaitResult::TimedOut : WaitResult::Failed;
}

void Process::TerminateTree() {
  if (handle_ == InvalidHandle) return;
  // The job is ended first so that processes the child started end too. TerminateProcess covers a
  // child without a job. The wait then gives it at most 10 s to go.
  if (group_.Valid()) ::TerminateJobObject(H(group_.Get()), 1);
  ::TerminateProcess(H(handle_), 1);
  ::WaitForSingleObject(H(handle_), 10000);
  DWORD code = 1;
  // If the code cannot be read, or the process is still running after the wait, 1 is recorded,
  // which is the code it was told to end with.
  if (::GetExitCodeProcess(H(handle_), &code) && code != STILL_ACTIVE) {
    exitCode_ = static_cast<int>(code);
  } else {
    exitCode_ = 1;
  }
}

void Process::EndTreeWithThisProcess() {
  // The job handle is this process's alone: when the process is ended, the
  // system closes it, and the job's processes end with it.
  if (!group_.Valid()) return;
  // Only a child that has a job can be tied to this process's end; the flag tells Release to undo
  // it.
  KillJobOnClose(group_.Get(), true);
  endsWithThisProcess_ = true;
}

void Process::Release() {
  // A child that still runs goes on after a normal release.
  if (endsWithThisProcess_ && group_.Valid()) KillJobOnClose(group_.Get(), false);
  endsWithThisProcess_ = false;
  if (handle_ != InvalidHandle) ::CloseHandle(H(handle_));
  handle_ = InvalidHandle;
  // The job handle is closed only after kill-on-close has been cleared, so closing it does not end
  // the job's processes.
  group_.Close();
}

}  // namespace platform
