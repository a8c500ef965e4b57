// Runs of an input decoded on threads of their own and handed back in input
// order, for the subcommands that split a large regular file.
#ifndef GNSSREC_TOOLS_INORDER_H_
#define GNSSREC_TOOLS_INORDER_H_

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

namespace gnssrec::tool {

// The threads for `path`: `requested`, or with 0 the machine's cores for a
// regular file over 4 MiB; always 1 for anything but a regular file, where
// the input must be handled as it arrives.
unsigned JobsFor(unsigned requested, const std::string& path);

// Decodes runs with `work` on threads of their own, at most `jobs` at once,
// and hands each run to `write` on the calling thread, oldest first, as soon
// as it is the oldest and done. Memory is that of at most `jobs` runs.
template <typename Run>
class InOrder {
 public:
  InOrder(unsigned jobs, std::function<void(Run&)> work,
          std::function<void(Run&)> write)
      : jobs_(jobs), work_(std::move(work)), write_(std::move(write)) {}
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;
  ~InOrder() { Finish(); }

  // Starts decoding `run`, then writes the runs that are done at the front,
  // waiting for the oldest while `jobs` runs are in flight.
  void Launch(std::unique_ptr<Run> run) {
    Run* r = run.get();
    running_.push_back({std::move(run), std::async(std::launch::async,
                                                   [this, r] { work_(*r); })});
    while (!running_.empty() && (running_.size() >= jobs_ || FrontDone())) {
      WriteFront();
    }
  }

  // Waits for every run and writes it.
  void Finish() {
    while (!running_.empty()) WriteFront();
  }

 private:
  struct Running {
    std::unique_ptr<Run> run;
    std::future<void> done;
  };

  bool FrontDone() const {
    return running_.front().done.wait_for(std::chrono::seconds(0)) ==
           std::future_status::ready;
  }
  void WriteFront() {
    Running& r = running_.front();
    r.done.get();
    write_(*r.run);
    running_.pop_front();
  }

  unsigned jobs_;
  std::function<void(Run&)> work_, write_;
  std::deque<Running> running_;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_INORDER_H_
