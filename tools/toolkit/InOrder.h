// SPDX-License-Identifier: BSD-2-Clause
// Runs of an input decoded on threads of their own and handed back in input
// order, for the subcommands that split a large file (JobsFor in Input.h
// says how many threads).
#ifndef GNSSREC_TOOLS_TOOLKIT_INORDER_H_
#define GNSSREC_TOOLS_TOOLKIT_INORDER_H_

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gnssrec::tool {

// How many decoding threads fit into the address space the process may
// still map, `wanted` at most and 1 at least (1: decode on the calling
// thread). Each thread counts its stack and a malloc arena: glibc reserves
// 128 MiB of address space for a thread's first arena, and where that
// fails every allocation of the thread becomes a map of its own, so slow
// that a run looks hung. `why` tells, when fewer than `wanted`.
unsigned ThreadsWithinAddressLimit(unsigned wanted, std::string& why);

// Decodes runs with `work` on `jobs` threads and hands each run to `write`
// on the calling thread, oldest first, as soon as it is the oldest and done.
// Up to kRunsPerJob runs per thread are queued, decoding or waiting to be
// written, so that a thread done early takes the next run instead of waiting
// for a slower one ahead of it; memory is that of those runs. Written runs
// are kept for Spare, with their storage, as many as can be in flight.
template <typename Run>
class InOrder {
 public:
  static constexpr unsigned kRunsPerJob = 3;

  InOrder(unsigned jobs, std::function<void(Run&)> work,
          std::function<void(Run&)> write)
      : jobs_(jobs < 1 ? 1 : jobs),
        depth_(size_t{kRunsPerJob} * jobs_),
        work_(std::move(work)),
        write_(std::move(write)) {}
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;
  // Waits for the runs being decoded, drops those not started, and writes
  // nothing more: the caller writes what it wants written with Finish.
  ~InOrder() { Stop(); }

  // A run to fill: one written before, as `write` left it, or a new one.
  std::unique_ptr<Run> Spare() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (spare_.empty()) return std::make_unique<Run>();
    std::unique_ptr<Run> run = std::move(spare_.back());
    spare_.pop_back();
    return run;
  }

  // Queues `run`, then writes the runs that are done at the front, waiting
  // for the oldest while the most runs allowed are in flight.
  void Launch(std::unique_ptr<Run> run) {
    if (threads_.empty()) Start();
    std::unique_lock<std::mutex> lock(mutex_);
    slots_.push_back(Slot{std::move(run), false, nullptr});
    queued_.push_back(&slots_.back());
    work_ready_.notify_one();
    while (!slots_.empty() &&
           (slots_.size() >= depth_ || slots_.front().done)) {
      WriteFront(lock);
    }
  }

  // Waits for every run and writes it.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!slots_.empty()) WriteFront(lock);
  }

 private:
  struct Slot {
    std::unique_ptr<Run> run;
    bool done;
    std::exception_ptr error;  // what `work` threw, rethrown by WriteFront
  };

  // The threads start with the first run, so that an InOrder that is never
  // given one costs nothing. When the system gives fewer threads than asked
  // for, the run goes on with those it gave; with none it ends with a
  // std::runtime_error that says why.
  void Start() {
    threads_.reserve(jobs_);
    for (unsigned i = 0; i < jobs_; ++i) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::exception& e) {
        if (!threads_.empty()) break;
        throw std::runtime_error(std::string("cannot start a thread: ") +
                                 e.what());
      }
    }
  }

  void Stop() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      stopping_ = true;
      queued_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (queued_.empty()) return;  // stopping
      Slot* slot = queued_.front();
      queued_.pop_front();
      lock.unlock();
      std::exception_ptr error;
      try {
        work_(*slot->run);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      slot->done = true;
      slot->error = error;
      if (slot == &slots_.front()) front_done_.notify_one();
    }
  }

  // Called with the lock held; writes without it.
  void WriteFront(std::unique_lock<std::mutex>& lock) {
    front_done_.wait(lock, [this] { return slots_.front().done; });
    Slot slot = std::move(slots_.front());
    slots_.pop_front();
    if (slot.error) std::rethrow_exception(slot.error);
    lock.unlock();
    write_(*slot.run);
    lock.lock();
    // No more kept than can be in flight at once.
    if (spare_.size() < depth_) spare_.push_back(std::move(slot.run));
  }

  const unsigned jobs_;
  const size_t depth_;
  std::function<void(Run&)> work_, write_;
  std::mutex mutex_;
  std::condition_variable work_ready_, front_done_;
  std::deque<Slot> slots_;    // in input order: queued, decoding or done
  std::deque<Slot*> queued_;  // not started yet, oldest first
  std::vector<std::unique_ptr<Run>> spare_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_INORDER_H_
