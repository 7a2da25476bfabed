// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProgress.h"

#include <poll.h>

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

#include "Strings.h"

namespace {
int MillisecondsUntil(TSpiWaiter::Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}
}  // namespace

TSpiWaiter::Outcome TPluginProgress::Wait(int fd, Deadline deadline, const std::string& what) {
  // Most answers are there at once; no event loop for them.
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) != 0 || !QCoreApplication::instance()) return TSpiWaiter::Wait(fd, deadline, what);

  enum { Waiting, Answered, TimedOut, Cancelled, ShowProgress } state = Waiting;
  QEventLoop loop;
  QSocketNotifier answer(fd, QSocketNotifier::Read);
  QObject::connect(&answer, &QSocketNotifier::activated, &loop, [&] {
    state = Answered;
    loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  limit.setTimerType(Qt::PreciseTimer);
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
    state = TimedOut;
    loop.quit();
  });
  limit.start(MillisecondsUntil(deadline));
  QTimer::singleShot(ShowAfter, &loop, [&] {
    if (state != Waiting) return;
    state = ShowProgress;
    loop.quit();
  });

  // Until the progress window shows, the window paints but takes no input: a click or
  // a drop now would start a second load inside this one.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (state == ShowProgress) {
    state = Waiting;
    QProgressDialog progress(QCoreApplication::translate("TPluginProgress", "%1 を読み込んでいます…").arg(PathToQ(what)),
                             QCoreApplication::translate("TPluginProgress", "キャンセル"), 0, 0,
                             QApplication::activeWindow());
    progress.setWindowTitle("lumesa");
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
      state = Cancelled;
      loop.quit();
    });
    progress.show();
    loop.exec();
  }
  switch (state) {
    case Answered:
      return Outcome::Ready;
    case TimedOut:
      return Outcome::TimedOut;
    default:
      // Cancelled, or the application is quitting and ended every event loop.
      return Outcome::Cancelled;
  }
}
