#include "childrun/run_child.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/handle.h"
#include "platform/process.h"
#include "platform/standard_streams.h"

namespace {

using Clock = std::chrono::steady_clock;

// Once the tree is ended by force, how long its pipes may take to break.
constexpr auto KillGrace = std::chrono::milliseconds(1000);
// How often a wait looks at the module's own output when it watches it.
constexpr auto WatchStep = std::chrono::milliseconds(100);

// What the reader thread works on: the read end of the child's output and
// everything read from it, in order. The reader alone writes Output; it is
// read only after the reader ended.
struct ThreadParams {
  platform::Handle Handle;
  platform::HeldOutput Output;
  std::size_t MemoryLimit = HeldMemoryLimit;
  std::uint64_t SizeLimit = HeldSizeLimit;
  bool NotHeld = false;  // the reading stopped: the output could not be held
};

// Reads Params.Handle until a read fails or gives nothing, appending every
// byte to Params.Output in order, or until the output cannot be held.
// Returns 0.
int ReadPipeThread(ThreadParams& params) {
  params.NotHeld =
      !platform::ReadToEnd(params.Handle.Get(), params.Output, params.MemoryLimit, params.SizeLimit);
  return 0;
}

// What the two threads work on, with the pipe ends they use. Shared, so
// that a thread which a process outside the tree keeps from ending can be
// left behind without its data or its handle going away under it.
struct Shared {
  ThreadParams Params;  // with the output's read end
  std::shared_ptr<const std::string> Input;
  platform::Handle InWrite;
  std::mutex Mutex;
  std::condition_variable Changed;
  bool ReaderDone = false;
  bool WriterDone = false;
};

class Run {
 public:
  explicit Run(TChildOptions& options) : options_(options), shared_(std::make_shared<Shared>()) {
    if (options_.TimeOut >= 0) deadline_ = Clock::now() + std::chrono::milliseconds(options_.TimeOut);
  }

  ~Run() {
    // A thread that has not ended is left to the module's end, with the
    // shared data it holds.
    for (auto [thread, flag] : {std::pair{&reader_, &Shared::ReaderDone}, std::pair{&writer_, &Shared::WriterDone}}) {
      if (!thread->joinable()) continue;
      if (Finished(flag)) {
        thread->join();
      } else {
        thread->detach();
      }
    }
  }

  TChildResult Go() {
    TChildResult result;
    platform::Pipe out, in;
    // A large pipe: a large output comes in few reads.
    if (!platform::MakePipe(out, 1 << 20)) return Ending(result, TChildEnd::OutputPipeFailed);
    if (!platform::MakePipe(in)) return Ending(result, TChildEnd::InputPipeFailed);
    shared_->Params.Handle = std::move(out.ReadEnd);
    shared_->InWrite = std::move(in.WriteEnd);
    shared_->Input = std::move(options_.Input);
    shared_->Params.MemoryLimit = options_.MemoryLimit;
    shared_->Params.SizeLimit = options_.SizeLimit;

    // The reader runs before the child exists, so that no write of the
    // child waits for it.
    try {
      reader_ = std::thread([shared = shared_] {
        ReadPipeThread(shared->Params);
        Signal(*shared, &Shared::ReaderDone);
      });
    } catch (const std::system_error&) {
      return Ending(result, TChildEnd::ReaderFailed);
    }
    const bool started = process_.Start(options_.CommandLine, options_.Environment, options_.CurrentDir,
                                        in.ReadEnd.Get(), out.WriteEnd.Get(), out.WriteEnd.Get());
    // The child's own copies must be the only ones left, so that the child
    // sees the end of its input and the reader the end of its output.
    out.WriteEnd.Close();
    in.ReadEnd.Close();
    if (!started) {
      shared_->InWrite.Close();
      WaitFor(&Shared::ReaderDone, Clock::time_point::max());
      return Ending(result, TChildEnd::StartFailed);
    }
    if (options_.EndWithModule) process_.EndTreeWithThisProcess();

    try {
      writer_ = std::thread([shared = shared_] {
        if (shared->Input && !shared->Input->empty()) {
          platform::WriteHandle(shared->InWrite.Get(), shared->Input->data(), shared->Input->size());
        }
        shared->InWrite.Close();
        Signal(*shared, &Shared::WriterDone);
      });
    } catch (const std::system_error&) {
      shared_->InWrite.Close();  // the child sees no input
    }

    // The output ends when every write end is closed: normally with the
    // child. Then the child itself, within the same time.
    if (!WaitFor(&Shared::ReaderDone, deadline_)) return EndedByForce(result);
    if (shared_->Params.NotHeld) {
      process_.TerminateTree();
      return Ending(result, TChildEnd::NotHeld);
    }
    if (!WaitForChild()) return EndedByForce(result);
    // The input is no longer needed: a writer that something else holds up
    // is left behind.
    WaitFor(&Shared::WriterDone, Clock::now() + KillGrace);
    result.ExitCode = process_.ExitCode();
    result.Output = std::move(shared_->Params.Output);
    return Ending(result, TChildEnd::Ended);
  }

 private:
  static void Signal(Shared& shared, bool Shared::*flag) {
    {
      const std::lock_guard<std::mutex> lock(shared.Mutex);
      shared.*flag = true;
    }
    shared.Changed.notify_all();
  }

  bool Finished(bool Shared::*flag) {
    const std::lock_guard<std::mutex> lock(shared_->Mutex);
    return (*shared_).*flag;
  }

  // Until the flag is set or `until`; false at `until`, or when the module's
  // output closed (ending_ is then set).
  bool WaitFor(bool Shared::*flag, Clock::time_point until) {
    std::unique_lock<std::mutex> lock(shared_->Mutex);
    for (;;) {
      if ((*shared_).*flag) return true;
      if (Clock::now() >= until) return false;
      if (!options_.EndWithModule) {
        if (until == Clock::time_point::max()) {
          shared_->Changed.wait(lock);
        } else {
          shared_->Changed.wait_until(lock, until);
        }
        continue;
      }
      shared_->Changed.wait_until(lock, std::min(until, Clock::now() + WatchStep));
      if (!((*shared_).*flag) && platform::StandardOutputClosed()) {
        ending_ = true;
        return false;
      }
    }
  }

  // The child's end within the deadline; false otherwise, or when the
  // module's output closed (ending_ is then set).
  bool WaitForChild() {
    for (;;) {
      int waitMs = -1;
      if (deadline_ != Clock::time_point::max()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      if (options_.EndWithModule && (waitMs < 0 || waitMs > WatchStep.count())) {
        waitMs = static_cast<int>(WatchStep.count());
      }
      const platform::WaitResult waited = process_.Wait(waitMs);
      if (waited == platform::WaitResult::Ended) return true;
      if (waited == platform::WaitResult::Failed) return false;
      if (options_.EndWithModule && platform::StandardOutputClosed()) {
        ending_ = true;
        return false;
      }
      if (Clock::now() >= deadline_) return false;
    }
  }

  // The time is up, or the module's output closed: the tree ends. A child
  // that had ended by itself, whose output something it started held open,
  // still gives its output when the tree's end breaks the pipe in time.
  TChildResult EndedByForce(TChildResult& result) {
    const bool childEnded = !ending_ && process_.Wait(0) == platform::WaitResult::Ended;
    const int exitCode = process_.ExitCode();
    process_.TerminateTree();
    const bool readerEnded = WaitFor(&Shared::ReaderDone, Clock::now() + KillGrace);
    WaitFor(&Shared::WriterDone, Clock::now() + KillGrace);
    if (ending_) return Ending(result, TChildEnd::ModuleEnding);
    if (readerEnded) result.Output = std::move(shared_->Params.Output);
    if (childEnded && readerEnded && !shared_->Params.NotHeld) {
      result.ExitCode = exitCode;
      return Ending(result, TChildEnd::Ended);
    }
    return Ending(result, TChildEnd::TimedOut);
  }

  static TChildResult Ending(TChildResult& result, TChildEnd end) {
    result.End = end;
    return std::move(result);
  }

  TChildOptions& options_;
  std::shared_ptr<Shared> shared_;
  Clock::time_point deadline_ = Clock::time_point::max();
  platform::Process process_;
  bool ending_ = false;
  std::thread reader_;
  std::thread writer_;
};

}  // namespace

TChildResult RunChild(TChildOptions options) {
  Run run(options);
  return run.Go();
}
