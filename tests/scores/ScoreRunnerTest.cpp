// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "FakeMetrics.h"
#include "JpegCodec.h"
#include "ScoreRunner.h"
#include "TestFiles.h"

namespace {
// The picture's JPEG at 90, decoded as the window shows it.
QImage JpegOf(const QImage& picture) {
  const std::vector<uint8_t> bytes = jpegcodec::Encode(picture, 90);
  return jpegcodec::Decode(bytes.data(), bytes.size());
}

// Everything a runner hands back.
struct Deliveries {
  // The lambdas hold this object's address, so it has to stay where it was built. No context
  // object is passed, so a slot runs on the thread that emits; the plain int counters rely on that
  // being the test's own thread.
  explicit Deliveries(TScoreRunner& runner) {
    QObject::connect(&runner, &TScoreRunner::Progress, [this](double) { ++count; });
    QObject::connect(&runner, &TScoreRunner::Scored, [this](ScoreMetric, double) { ++count; });
    QObject::connect(&runner, &TScoreRunner::Failed, [this](ScoreMetric, const QString&) { ++count; });
    // A Butteraugli result raises both counters, so count covers every kind of delivery while
    // butteraugli tells this one apart.
    QObject::connect(&runner, &TScoreRunner::ButteraugliScored,
                     [this](std::shared_ptr<const judge::ButteraugliResult>) { ++count, ++butteraugli; });
  }
  int count = 0, butteraugli = 0;
};
}  // namespace

// PSNR gives up at the cancel like the real metrics; Butteraugli, like libjxl, cannot
// and finishes: neither result may arrive.
TEST(ScoreRunner, ACancelledComputationDeliversNothing) {
  auto gate = std::make_shared<Gate>();
  auto ssimulacra2Calls = std::make_shared<std::atomic<int>>(0);
  ScoreMetrics metrics = QuickMetrics(std::make_shared<ThreadLog>());
  // While the gate is shut, a cancel makes Pass throw judge::Cancelled, so the 30.0 is never
  // returned by that way out.
  metrics.psnr = [gate](const QImage&, const QImage&, const judge::Control& control) {
    gate->Pass(control, true);
    return 30.0;
  };
  // The zero expected at the end relies on this metric starting after PSNR. PSNR is held at the
  // gate until the cancel, so a call here would mean that the work went on past it.
  metrics.ssimulacra2 = [ssimulacra2Calls](const QImage&, const QImage&, const judge::Control&) {
    ++*ssimulacra2Calls;
    return 90.0;
  };
  // The capture copies the quick metric before the assignment replaces it, so quick calls the old
  // function and not this lambda again.
  metrics.butteraugli = [gate, quick = metrics.butteraugli](const QImage& a, const QImage& b,
                                                            const judge::Control& control,
                                                            const judge::ButteraugliTiling& tiling) {
    gate->Pass(control, false);
    return quick(a, b, control, tiling);
  };
  TScoreRunner runner(metrics);
  Deliveries delivered(runner);
  const QImage picture = MakeTestImage(40, 24);
  runner.Start(picture, JpegOf(picture), true);
  // Both PSNR and Butteraugli must be at the gate before the cancel, or one of them might not have
  // begun and the test would prove less.
  ASSERT_TRUE(WaitFor([&] { return gate->waiting == 2; }));

  // The cancel comes before the opening. Whichever way PSNR then leaves the gate, by the exception
  // or because it is open, its result is already unwanted.
  runner.Cancel();
  gate->Open();
  // Pass counts both ways out in left, so 2 means that neither metric is held any more.
  // Butteraugli may still be working out its result, hence the extra wait below.
  ASSERT_TRUE(WaitFor([&] { return gate->left == 2; }));
  WaitFor([] { return false; }, 200);  // time for anything posted to arrive
  EXPECT_EQ(delivered.count, 0);
  EXPECT_EQ(*ssimulacra2Calls, 0) << "the cancelled computation went on";
}

TEST(ScoreRunner, ButteraugliNeverRunsTwiceAtOnceEvenForTwoWindows) {
  auto running = std::make_shared<std::atomic<int>>(0);
  auto most = std::make_shared<std::atomic<int>>(0);
  ScoreMetrics metrics = QuickMetrics(std::make_shared<ThreadLog>());
  metrics.butteraugli = [running, most, quick = metrics.butteraugli](const QImage& a, const QImage& b,
                                                                     const judge::Control& control,
                                                                     const judge::ButteraugliTiling& tiling) {
    // The value after the increment includes this run: 1 when it is alone, 2 when another is
    // inside at the same time.
    const int now = ++*running;
    int seen = most->load();
    // Raises the maximum without a lock. A failed exchange loads the current value into seen, so
    // the loop ends once this run has stored its number or another has stored one at least as
    // high. With now at 2 and seen at 1, the exchange stores 2; had another thread stored 2 first,
    // nothing would be left to do.
    while (now > seen && !most->compare_exchange_weak(seen, now)) {
    }
    // Staying inside for a while makes an overlap likely to be caught if the two runners don't
    // take turns.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --*running;
    return quick(a, b, control, tiling);
  };
  // Each runner gets the same metrics, whose lambdas share the two counters, so runs from either
  // one are counted together.
  TScoreRunner first(metrics), second(metrics);
  Deliveries firstDelivered(first), secondDelivered(second);
  const QImage picture = MakeTestImage(16, 16);
  first.Start(picture, JpegOf(picture), true);
  second.Start(picture, JpegOf(picture), true);
  ASSERT_TRUE(WaitFor([&] { return firstDelivered.butteraugli == 1 && secondDelivered.butteraugli == 1; }));
  EXPECT_EQ(*most, 1);
}

// A window closing while Butteraugli runs cancels it and waits for the tile in flight,
// so that nothing of the window's runs on; the run saw the panes' view.
TEST(ScoreRunner, ClosingCancelsButteraugliAndWaitsForTheTileInFlight) {
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto seen = std::make_shared<std::vector<QRect>>();
  ScoreMetrics metrics = QuickMetrics(std::make_shared<ThreadLog>());
  metrics.butteraugli = [gate, finished, seen](
                            const QImage&, const QImage&, const judge::Control& control,
                            const judge::ButteraugliTiling& tiling) -> judge::ButteraugliResult {
    *seen = tiling.order->Preferred();
    // Catches the cancel only to play a tile that still needs 200 ms, then passes it on, so the
    // runner sees an ordinary cancelled computation.
    try {
      gate->Pass(control, true);
    } catch (const judge::Cancelled&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the tile in flight
      *finished = true;
      throw;
    }
    return {};
  };
  // Held by pointer so that the test can destroy the runner in the middle of a computation.
  auto runner = std::make_unique<TScoreRunner>(metrics);
  runner->SetView({QRect(10, 20, 30, 40)});
  const QImage picture = MakeTestImage(300, 200);
  runner->Start(picture, JpegOf(picture), true);
  // The metric stores the preferred rectangles before it enters the gate, so seen can be read once
  // waiting is 1.
  ASSERT_TRUE(WaitFor([&] { return gate->waiting == 1; }));
  EXPECT_EQ(*seen, std::vector<QRect>{QRect(10, 20, 30, 40)});

  // The destructor itself has to wait. The checks after it don't poll, so had it returned before
  // the 200 ms were over, finished would still be false.
  runner.reset();
  EXPECT_TRUE(*finished);
  EXPECT_EQ(gate->left, 1);
}

TEST(ScoreRunner, AWorkerThatCannotStartFailsTheScores) {
  work::testing::FailThreadStarts(true);
  TScoreRunner runner(QuickMetrics(std::make_shared<ThreadLog>()));
  std::vector<ScoreMetric> failed;
  QObject::connect(&runner, &TScoreRunner::Failed, [&](ScoreMetric metric, const QString& reason) {
    failed.push_back(metric);
    EXPECT_EQ(reason, "作業用のスレッドを開始できません");
  });
  const QImage picture = MakeTestImage(40, 24);
  runner.Start(picture, JpegOf(picture), false);
  // Switched back before the ASSERT, which would leave the test on a failure and keep the setting
  // for later ones.
  work::testing::FailThreadStarts(false);
  // Start was called without Butteraugli (the last argument), so two scores are left to fail.
  ASSERT_TRUE(WaitFor([&] { return failed.size() == 2; }));

  // The next preview starts the worker.
  Deliveries delivered(runner);
  // Progress is counted as well as the two scores, so the total may pass 2.
  runner.Start(picture, JpegOf(picture), false);
  EXPECT_TRUE(WaitFor([&] { return delivered.count >= 2; }));
}
