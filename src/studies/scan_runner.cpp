#include "studies/scan_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "studies/scan_csv.h"
#include "studies/setup_outcome.h"

namespace micropinch {

namespace {

using Clock = std::chrono::steady_clock;

class ScanRun {
 public:
  ScanRun(const ScanPlan& plan, const ScanHooks& hooks, uint64_t total)
      : plan_(plan),
        hooks_(hooks),
        total_(total),
        window_(plan.window > 0 ? plan.window
                                : std::max<size_t>(64, 16 * static_cast<size_t>(plan.jobs))),
        slots_(window_),
        next_(std::min(plan.start, total)),
        written_(next_) {}

  ScanResult Run(ByteSink& out) {
    const ScanHooks& hooks = hooks_;
    const uint64_t start = written_;
    const int jobs = static_cast<int>(std::min<uint64_t>(std::max(plan_.jobs, 1), total_ - start));
    std::vector<std::thread> workers;
    for (int i = 0; i < jobs; ++i) workers.emplace_back([this] { Work(); });
    ScanResult result = Write(out, hooks);
    {
      // Under the lock, so that no worker misses it between its check and its wait.
      std::lock_guard lock(mutex_);
      cancel_ = true;
    }
    room_.notify_all();
    for (std::thread& t : workers) t.join();
    hooks.progress(written_, total_);
    result.lines = written_ - start;
    return result;
  }

 private:
  struct Slot {
    std::string line;
    bool ready = false;
  };

  // A worker: takes the next setup while the window has room, runs it, leaves its line.
  void Work() {
    std::string line;
    double values[kMaxScanAxes];
    for (;;) {
      uint64_t position;
      {
        std::unique_lock lock(mutex_);
        ++workersWaiting_;
        room_.wait(lock, [&] { return cancel_ || next_ >= total_ || next_ < written_ + window_; });
        --workersWaiting_;
        if (cancel_ || next_ >= total_) return;
        position = next_++;
      }
      const uint64_t index = ScanGrid::ShardIndex(plan_.shard, position);
      plan_.grid.ValuesAt(index, values);
      PinchParameters params = plan_.base;
      std::string ignored;  // every value was checked against its field when parsed
      for (size_t i = 0; i < plan_.grid.axes().size(); ++i)
        StoreItem(params, *plan_.grid.axes()[i].item, values[i], &ignored);
      const SetupOutcome outcome = RunSetup(params, cancel_);
      if (outcome.interrupted) return;
      if (hooks_.outcome) {
        hooks_.outcome(index, values, outcome);  // the slot's line stays empty
      } else {
        FormatScanLine(index, values, plan_.grid, outcome, &line);
      }
      bool wake;
      {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[position % window_];
        slot.line.swap(line);  // the buffers go round: no allocation once they are grown
        slot.ready = true;
        // The writer is woken, a system call that costs as much as a few per cent of a
        // short setup, only when the window fills up or the last setups are done;
        // otherwise it takes the lines when it looks again (every 10 ms at most).
        wake = writerWaiting_ && slots_[written_ % window_].ready &&
               (next_ - written_ >= window_ / 2 || next_ >= total_);
      }
      if (wake) lineReady_.notify_one();
    }
  }

  // The calling thread: writes the lines in order as they are done.
  ScanResult Write(ByteSink& out, const ScanHooks& hooks) {
    ScanResult result;
    std::string block;
    Clock::time_point lastProgress = Clock::now();
    while (written_ < total_) {
      bool wakeWorkers;
      {
        std::unique_lock lock(mutex_);
        writerWaiting_ = true;
        lineReady_.wait_for(lock, std::chrono::milliseconds(10),
                            [&] { return slots_[written_ % window_].ready; });
        writerWaiting_ = false;
        while (written_ < total_ && slots_[written_ % window_].ready) {
          Slot& slot = slots_[written_ % window_];
          block += slot.line;
          slot.ready = false;
          ++written_;
        }
        wakeWorkers = workersWaiting_ > 0;
      }
      if (wakeWorkers) room_.notify_all();
      if (!block.empty()) {
        if (!out.Write(block, &result.error)) {
          result.end = ScanEnd::kNotWritten;
          return result;
        }
        block.clear();
      }
      if (hooks.interrupted()) {
        result.end = ScanEnd::kInterrupted;
        return result;
      }
      const Clock::time_point now = Clock::now();
      if (now - lastProgress >= std::chrono::milliseconds(100)) {
        hooks.progress(written_, total_);
        lastProgress = now;
      }
    }
    return result;
  }

  const ScanPlan& plan_;
  const ScanHooks& hooks_;
  const uint64_t total_;
  const size_t window_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable room_;       // a worker may take the next setup
  std::condition_variable lineReady_;  // a line is done
  uint64_t next_ = 0;                  // the next setup to take (shard position)
  uint64_t written_ = 0;               // the lines written; guarded by mutex_
  bool writerWaiting_ = false;         // guarded by mutex_
  int workersWaiting_ = 0;             // for room in the window; guarded by mutex_
  std::atomic<bool> cancel_{false};
};

}  // namespace

ScanResult RunScanLines(const ScanPlan& plan, ByteSink& out, const ScanHooks& hooks) {
  ScanRun run(plan, hooks, plan.grid.ShardSize(plan.shard));
  return run.Run(out);
}

}  // namespace micropinch
