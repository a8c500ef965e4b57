// SPDX-License-Identifier: BSD-2-Clause
// InOrder: runs decoded on a pool of threads come back in the order they
// were given, with no more threads at work and no more runs held than it
// allows, whatever order the threads finish in.
#include "toolkit/InOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace gnssrec::tool {
namespace {

struct Piece {
  int number = -1;
  std::string text;
};

// A run that counts the runs alive.
struct Counted {
  Counted() { ++alive; }
  Counted(const Counted&) = delete;
  ~Counted() { --alive; }
  static inline int alive = 0;
};

// Work of uneven length: some runs take far longer than those after them.
void Uneven(int number) {
  const int micros = (number * 7919) % 13 == 0 ? 3000 : (number % 5) * 50;
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

TEST(InOrder, WritesInInputOrderWithinItsThreadsAndDepth) {
  for (const unsigned jobs : {1u, 2u, 8u}) {
    std::atomic<int> working{0}, most_working{0};
    int launched = 0, most_held = 0;
    std::vector<int> written;
    InOrder<Piece> runs(
        jobs,
        [&](Piece& r) {
          const int now = ++working;
          for (int seen = most_working;
               now > seen && !most_working.compare_exchange_weak(seen, now);) {
          }
          Uneven(r.number);
          r.text = "run " + std::to_string(r.number);
          --working;
        },
        [&](Piece& r) {
          EXPECT_EQ(r.text, "run " + std::to_string(r.number));
          written.push_back(r.number);
        });
    for (int i = 0; i < 300; ++i) {
      std::unique_ptr<Piece> r = runs.Spare();
      r->number = i;
      r->text.clear();
      runs.Launch(std::move(r));
      ++launched;
      most_held =
          std::max(most_held, launched - static_cast<int>(written.size()));
    }
    runs.Finish();
    ASSERT_EQ(written.size(), 300u) << jobs << " threads";
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(written[i], i) << jobs << " threads";
    }
    EXPECT_LE(most_working, static_cast<int>(jobs));
    if (jobs > 1) {
      EXPECT_GT(most_working, 1) << "the runs were not decoded at once";
    }
    // Launch returns once fewer than the allowed runs are held.
    EXPECT_LT(most_held, static_cast<int>(InOrder<Piece>::kRunsPerJob * jobs));
  }
}

TEST(InOrder, SpareHandsBackAWrittenRunWithItsStorage) {
  InOrder<Piece> runs(
      2, [](Piece& r) { r.text.assign(4096, 'x'); }, [](Piece&) {});
  std::unique_ptr<Piece> first = runs.Spare();
  const Piece* address = first.get();
  runs.Launch(std::move(first));
  runs.Finish();
  std::unique_ptr<Piece> again = runs.Spare();
  EXPECT_EQ(again.get(), address);
  EXPECT_GE(again->text.capacity(), 4096u);
  EXPECT_NE(runs.Spare().get(), address) << "one run handed out twice";

  // Runs made by the caller are kept too, but never more than can be in
  // flight: a caller that never asks for a spare does not pile them up.
  again.reset();
  InOrder<Counted> counted(
      2, [](Counted&) {}, [](Counted&) {});
  for (int i = 0; i < 50; ++i) counted.Launch(std::make_unique<Counted>());
  counted.Finish();
  EXPECT_GT(Counted::alive, 0);
  EXPECT_LE(Counted::alive,
            static_cast<int>(InOrder<Counted>::kRunsPerJob * 2));
}

TEST(InOrder, AFailedRunIsReportedWhereItWouldBeWritten) {
  std::vector<int> written;
  bool thrown = false;
  {
    InOrder<Piece> runs(
        4,
        [](Piece& r) {
          Uneven(r.number);
          if (r.number == 10) throw std::runtime_error("run 10 failed");
        },
        [&](Piece& r) { written.push_back(r.number); });
    try {
      for (int i = 0; i < 100; ++i) {
        std::unique_ptr<Piece> r = runs.Spare();
        r->number = i;
        runs.Launch(std::move(r));
      }
      runs.Finish();
    } catch (const std::runtime_error& e) {
      thrown = true;
      EXPECT_STREQ(e.what(), "run 10 failed");
    }
    // Leaving the scope with runs still queued or decoding stops the
    // threads without writing them.
  }
  EXPECT_TRUE(thrown);
  ASSERT_EQ(written.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(written[i], i);
}

// The threads of this process.
int Threads() {
  int n = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST(InOrder, ThreadsStartWithTheFirstRunAndStopWithIt) {
  // A thread started and ended first, so that a runtime that starts a
  // helper thread of its own with the first thread (ThreadSanitizer) has
  // done so before the count.
  std::thread([] {}).join();
  const int before = Threads();
  std::atomic<bool> go{false};
  int written = 0;
  {
    InOrder<Piece> runs(
        8,
        [&](Piece&) {
          while (!go) std::this_thread::yield();
        },
        [&](Piece&) { ++written; });
    EXPECT_EQ(Threads(), before) << "threads started with no run given";
    runs.Launch(runs.Spare());
    EXPECT_EQ(Threads(), before + 8);
    go = true;
    runs.Finish();
    EXPECT_EQ(written, 1);
  }
  EXPECT_EQ(Threads(), before);
  // Left with runs queued and decoding: the threads stop, nothing is written.
  go = false;
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    go = true;
  });
  {
    InOrder<Piece> runs(
        1,
        [&](Piece&) {
          while (!go) std::this_thread::yield();
        },
        [&](Piece&) { ++written; });
    runs.Launch(runs.Spare());
    runs.Launch(runs.Spare());
  }
  release.join();
  EXPECT_EQ(written, 1);
  EXPECT_EQ(Threads(), before);
}

}  // namespace
}  // namespace gnssrec::tool
