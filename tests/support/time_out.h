// How long a run under a time-out may take: the bounds that tell a right
// time-out from a wrong one, also on a busy machine and under Wine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace proctest {

// Once the tree is ended at the time-out, the runner waits this long at
// most for the output to close.
inline constexpr std::int64_t kKillGraceMs = 1000;

// What a loaded machine adds to a run beyond the time-out and the grace:
// starting and ending processes (slow under Wine), ending the tree,
// threads that wake late. The grace is allowed to every run, not only to
// those that wait it out by design: under Wine a pipe now and then stays
// open a while after the end of the tree.
inline constexpr std::int64_t kTimeOutMarginMs = 2000;

// Milliseconds on the steady clock, which the runner's deadline uses too.
class TStopwatch {
 public:
  std::int64_t ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
};

enum class TTimeOutEnd {
  AtTheTimeOut,    // the tree's end closes the output
  AfterTheGrace,   // something outside the tree holds the output: the grace is waited out
};

// A run that took `elapsedMs` ended by its time-out of `timeOutMs`: not
// before it (nor before the grace, where the run waits it out), and within
// the time-out, the grace and the margin. A time-out so short that the bound
// cannot tell it from one twice as long fails as well.
inline ::testing::AssertionResult EndedByTimeOut(std::int64_t elapsedMs, std::int64_t timeOutMs,
                                                 TTimeOutEnd end = TTimeOutEnd::AtTheTimeOut) {
  const std::int64_t latest = timeOutMs + kKillGraceMs + kTimeOutMarginMs;
  if (latest >= 2 * timeOutMs) {
    return ::testing::AssertionFailure()
           << "a time-out of " << timeOutMs << " ms is too short to be told from twice itself";
  }
  const std::int64_t earliest = timeOutMs + (end == TTimeOutEnd::AfterTheGrace ? kKillGraceMs : 0);
  if (elapsedMs < earliest || elapsedMs > latest) {
    return ::testing::AssertionFailure() << "took " << elapsedMs << " ms with a time-out of "
                                         << timeOutMs << " ms; expected " << earliest << " to "
                                         << latest << " ms";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace proctest
