// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewportPreview.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "ImageControl.h"
#include "Intake.h"
#include "Jpeg.h"
#include "JpegCrop.h"
#include "StatusLabel.h"
#include "Ui.h"
#include "WindowRoles.h"
#include "Work.h"

// One whole-picture encode and decode. Exactly one runner claims it: the pool's
// thread, or the window's thread when a save cannot wait for the pool to get to it.
struct TViewportPreview::Job {
  enum State { Queued, Running, Done };

  TJPEGImage encoder;  // the form's encoder as the request found it; holds the bytes once done
  int quality = 0;
  jpegcodec::Watch watch;
  long long rows = 0;  // rows the watch counts when all is done
  std::atomic<int> state{Queued};
  std::mutex mutex;
  std::condition_variable done;

  work::Latest::Run landing;           // where the pool's thread sends it
  std::shared_ptr<TJPEGImage> shown;  // the decoded bytes, as the right pane shows them
  std::exception_ptr error;           // none when cancelled: nobody waits for a cancelled job's result

  // Runs the job unless another runner has claimed it; false when one had.
  bool Claim() {
    int expected = Queued;
    return state.compare_exchange_strong(expected, Running);
  }

  void Run() {
    try {
      const std::vector<uint8_t>& bytes = encoder.Data(&watch);
      auto decoded = std::make_shared<TJPEGImage>();
      decoded->LoadFromBytes(bytes, &watch);
      shown = std::move(decoded);
    } catch (const jpegcodec::Cancelled&) {
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex);
      state = Done;
    }
    done.notify_all();
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return state == Done; });
  }
};

TViewportPreview::TViewportPreview(TWindowRoles& form)
    : form_(form), landings_([this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      }) {
  // One encode at a time: a newer one waits for the cancelled one to stop at its next row.
  pool_.setMaxThreadCount(1);
  Runner = [this](std::function<void()> task) { pool_.start(std::move(task)); };

  status_ = new TStatusLabel(form_.StatusLine());
  status_->setObjectName("PendingLabel");
  // Its text never makes the status line taller, so the panes above never move.
  status_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  form_.AddToStatusLine(status_, TStatusPlace::Left);
  status_->hide();
  progress_.setInterval(100);
  connect(&progress_, &QTimer::timeout, this, [this] { ShowProgress(); });
  rest_.setSingleShot(true);
  rest_.setInterval(kRestMs);
  connect(&rest_, &QTimer::timeout, this, [this] { Start(); });

  // A pane scrolled, zoomed or resized while the whole picture is pending shows its new
  // visible part at the new quality too, once the view stops moving.
  viewMoved_.setSingleShot(true);
  viewMoved_.setInterval(kViewSettleMs);
  connect(&viewMoved_, &QTimer::timeout, this, [this] { HandleEvent([this] { FollowView(); }); });
  for (QScrollBar* bar : {form_.JpegView()->horizontalScrollBar(), form_.JpegView()->verticalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, [this] { ViewMoved(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { ViewMoved(); });
  }

  // An action moves the slider's position first and its value right after, in the same
  // call; a position already equal to the value changes nothing and raises no change.
  QSlider* slider = form_.QualitySlider();
  connect(slider, &QAbstractSlider::actionTriggered, this,
          [this, slider] { sliderAction_ = slider->sliderPosition() != slider->value(); });
}

TViewportPreview::~TViewportPreview() {
  landings_.Close();
  if (current_) current_->watch.cancel = true;
  pool_.waitForDone();
}

bool TViewportPreview::TakeSliderAction() {
  const bool taken = sliderAction_;
  sliderAction_ = false;
  return taken;
}

QRect TViewportPreview::VisibleArea() const {
  TImage* image = form_.JpegPane();
  return form_.JpegView()->viewport()->rect().translated(-image->pos()).intersected(image->rect());
}

QRect TViewportPreview::VisiblePart() const { return form_.JpegPane()->PictureArea(VisibleArea()); }

QImage TViewportPreview::PreviewVisible(const QImage& picture, const jpegcodec::Options& options,
                                        QPoint& at) const {
  const jpegcodec::Crop whole = jpegcodec::PlanCrop(VisiblePart(), picture.size(), options.subsampling);
  if (whole.exact.isEmpty()) return {};
  // Bands of whole block rows, one per core, each a crop of its own: the margins they
  // add cost less than a core left idle.
  const int blockRows = jpegcodec::McuSize(options.subsampling).height();
  const int rows = whole.exact.height();
  const int bands = std::clamp(std::min(QThread::idealThreadCount(), rows / (8 * blockRows)), 1, 4);
  QImage patch(whole.exact.size(), QImage::Format_BGR888);
  if (patch.isNull()) throw std::bad_alloc();
  uchar* const out = patch.bits();  // taken here: the bands write rows of their own only
  const qsizetype stride = patch.bytesPerLine();
  std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
  auto band = [&](int i) {
    try {
      auto edge = [&](int k) { return k == bands ? rows : rows * k / bands / blockRows * blockRows; };
      const QRect wanted(whole.exact.left(), whole.exact.top() + edge(i), whole.exact.width(),
                         edge(i + 1) - edge(i));
      const jpegcodec::Crop crop = jpegcodec::PlanCrop(wanted, picture.size(), options.subsampling);
      const QImage part = jpegcodec::PreviewCrop(picture, crop, options);
      const QPoint from = crop.exact.topLeft() - crop.source.topLeft();
      const QPoint to = crop.exact.topLeft() - whole.exact.topLeft();
      for (int y = 0; y < crop.exact.height(); ++y)
        std::memcpy(out + (to.y() + y) * stride + 3 * to.x(), part.constScanLine(from.y() + y) + 3 * from.x(),
                    static_cast<size_t>(crop.exact.width()) * 3);
    } catch (...) {
      errors[static_cast<size_t>(i)] = std::current_exception();
    }
  };
  work::Pool::Shared().Run(bands, band, nullptr, {}, bands);
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  at = whole.exact.topLeft();
  return patch;
}

void TViewportPreview::Follow() {
  Drop();
  TJPEGImage& encoder = form_.JpegEncoder();
  QPoint at;
  QImage patch;
  try {
    patch = PreviewVisible(encoder.Bitmap().Image(), encoder.Options(), at);
  } catch (...) {
    Cancel();
    throw;
  }
  if (patch.isNull())
    form_.JpegPane()->ClearPatch();
  else
    form_.JpegPane()->SetPatch(patch, at);

  auto job = std::make_shared<Job>();
  job->encoder = encoder;
  job->quality = encoder.CompressionQuality();
  job->rows = 2LL * encoder.Bitmap().Height();
  job->landing = landings_.Begin();
  current_ = job;
  ShowProgress();
  status_->show();
  progress_.start();
  // The whole picture waits for the hand to rest: an encode that the next step would
  // cancel only takes a core from that step's visible part.
  rest_.start();
  emit PendingChanged();
}

void TViewportPreview::ViewMoved() {
  if (current_) viewMoved_.start();
}

void TViewportPreview::FollowView() {
  if (!current_) return;
  if (form_.JpegPane()->PatchArea().contains(VisibleArea())) return;
  QPoint at;
  const QImage patch = PreviewVisible(form_.JpegEncoder().Bitmap().Image(), form_.JpegEncoder().Options(), at);
  if (!patch.isNull()) form_.JpegPane()->SetPatch(patch, at);
}

void TViewportPreview::Start() {
  const std::shared_ptr<Job> job = current_;
  if (!job) return;
  Runner([this, job] {
    if (!job->Claim()) return;
    job->Run();
    job->landing.Send([this, job] { HandleEvent([&] { Land(job); }); });
  });
}

void TViewportPreview::Drop() {
  if (!current_) return;
  current_->watch.cancel = true;
  landings_.Cancel();
  current_.reset();
}

void TViewportPreview::Cancel() {
  Drop();
  form_.JpegPane()->ClearPatch();
  Settle();
}

void TViewportPreview::Finish() {
  const std::shared_ptr<Job> job = current_;
  if (!job) return;
  if (job->Claim())
    job->Run();
  else
    job->Wait();
  Land(job);
}

void TViewportPreview::Land(const std::shared_ptr<Job>& job) {
  if (!landings_.IsNewest(job->landing)) return;  // replaced by a newer request, or landed already
  landings_.Cancel();
  current_.reset();
  Settle();
  if (job->error) {
    // As for a failed encode on the spot: the pane and the caption keep the last preview.
    form_.JpegPane()->ClearPatch();
    std::rethrow_exception(job->error);
  }
  form_.JpegEncoder() = std::move(job->encoder);
  TPicture preview;
  preview.Assign(std::move(job->shown));
  form_.PresentPreview(preview, static_cast<int64_t>(form_.JpegEncoder().HeldData().size()));
}

void TViewportPreview::Settle() {
  rest_.stop();
  viewMoved_.stop();
  progress_.stop();
  status_->hide();
  status_->clear();
  emit PendingChanged();
}

void TViewportPreview::ShowProgress() {
  if (!current_) return;
  const long long done = current_->watch.rows.load(std::memory_order_relaxed);
  const int percent = current_->rows > 0 ? static_cast<int>(done * 100 / current_->rows) : 0;
  status_->setText(tr("画質 %1: 全体を符号化中… %2%").arg(current_->quality).arg(percent));
}
