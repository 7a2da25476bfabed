// SPDX-License-Identifier: GPL-3.0-or-later
// The shared pool and the dropping of late results: crews run together, tasks in
// order, cancellation and failures stop them, a thread that cannot start leaves the
// work to the calling thread, and only the newest run is heard.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Scores.h"
#include "TestFiles.h"
#include "Work.h"

namespace {
// Makes every thread start fail while it lives.
struct NoThreads {
  NoThreads() { work::testing::FailThreadStarts(true); }
  ~NoThreads() { work::testing::FailThreadStarts(false); }
};
}  // namespace

TEST(Work, ACrewRunsAllAtOnceAndWithoutThreadsOnTheCallingThreadAlone) {
  {
    work::Pool pool(3);
    std::atomic<int> arrived{0};
    int told = 0;
    pool.Crew(
        4,
        [&](int, int workers) {
          // Each waits for all the others: only a crew running at once gets past.
          ++arrived;
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (arrived < workers && std::chrono::steady_clock::now() < until) std::this_thread::yield();
          ASSERT_EQ(arrived.load(), workers);
        },
        [&](int workers) { told = workers; });
    EXPECT_EQ(told, 4);
  }
  NoThreads none;
  work::Pool pool(3);
  std::vector<std::thread::id> ran;
  pool.Crew(4, [&](int worker, int workers) {
    EXPECT_EQ(worker, 0);
    EXPECT_EQ(workers, 1);
    ran.push_back(std::this_thread::get_id());
  });
  EXPECT_EQ(ran, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_THROW(work::StartThread([] {}), std::system_error);
}

TEST(Work, RunTakesTasksInOrderAndStopsAtACancelOrAFailure) {
  work::Pool pool(2);
  struct Case {
    const char* name;
    int cancelAt, throwAt;  // -1: never
    bool all;
    std::vector<int> ran;
  };
  const Case cases[] = {
      {"all", -1, -1, true, {0, 1, 2, 3, 4}},
      {"cancelled", 2, -1, false, {0, 1, 2}},
      {"failed", -1, 3, false, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::atomic<bool> cancel{false};
    std::vector<int> started, finished;
    std::mutex mutex;
    bool all = false, threw = false;
    try {
      all = pool.Run(
          5,
          [&](int i) {
            {
              const std::lock_guard<std::mutex> lock(mutex);
              started.push_back(i);
            }
            if (i == c.throwAt) throw std::runtime_error("broken");
            if (i == c.cancelAt) cancel = true;
          },
          &cancel,
          [&](int i) {
            const std::lock_guard<std::mutex> lock(mutex);
            finished.push_back(i);
          },
          1);
    } catch (const std::runtime_error&) {
      threw = true;
    }
    EXPECT_EQ(all, c.all) << c.name;
    EXPECT_EQ(threw, c.throwAt >= 0) << c.name;
    EXPECT_EQ(finished, c.ran) << c.name;
    EXPECT_EQ(started.size(), c.ran.size() + (c.throwAt >= 0)) << c.name;
  }
  // A crew of several runs every task once.
  std::vector<std::atomic<int>> runs(64);
  EXPECT_TRUE(pool.Run(64, [&](int i) { ++runs[size_t(i)]; }, nullptr, {}, 3));
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(Work, OnlyTheNewestRunIsHeard) {
  std::vector<std::function<void()>> posted;  // the owner's queue
  auto deliver = [&] {
    for (auto& call : posted) call();
    posted.clear();
  };
  std::vector<int> heard;
  work::Latest latest([&](std::function<void()> call) { posted.push_back(std::move(call)); });

  const work::Latest::Run first = latest.Begin();
  first.Send([&] { heard.push_back(1); });  // sent while newest, arrives too late
  const work::Latest::Run second = latest.Begin();
  EXPECT_TRUE(first.Cancelled());
  EXPECT_FALSE(second.Cancelled());
  first.Send([&] { heard.push_back(11); });  // sent when no longer newest
  second.Send([&] { heard.push_back(2); });
  deliver();
  EXPECT_EQ(heard, std::vector<int>{2});
  EXPECT_TRUE(latest.IsNewest(second));

  latest.Cancel();
  EXPECT_TRUE(second.Cancelled());
  second.Send([&] { heard.push_back(22); });
  const work::Latest::Run third = latest.Begin();
  third.Send([&] { heard.push_back(3); });
  latest.Close();
  third.Send([&] { heard.push_back(33); });
  deliver();
  EXPECT_EQ(heard, std::vector<int>{2});
  EXPECT_TRUE(posted.empty());
}

// The scores come out the same on every crew, down to the calling thread alone.
TEST(Work, ScoresAreTheSameWhateverThreadsStart) {
  const QImage original = MakeTestImage(200, 300);
  QImage distorted = original.copy();
  for (int y = 0; y < distorted.height(); y += 3)
    for (int x = 0; x < distorted.width(); x += 5) distorted.setPixel(x, y, qRgb(x % 256, y % 256, 7));
  judge::Control control;
  control.threads = 4;
  double alone = 0;
  {
    NoThreads none;  // first, before the shared pool has helpers
    alone = judge::Ssimulacra2(original, distorted, control);
  }
  EXPECT_EQ(judge::Ssimulacra2(original, distorted, control), alone);
}
