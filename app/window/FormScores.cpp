// SPDX-License-Identifier: GPL-3.0-or-later
// The scores on the status line and their items in the 判定 menu.
#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <cmath>
#include <vector>

#include "Form.h"
#include "ImageControl.h"
#include "PreviewScores.h"
#include "StatusLabel.h"
#include "Ui.h"
#include "ViewportPreview.h"

namespace {
using State = ShownScore::State;

// Lays out the status line and keeps its figures and the menu items in step with TPreviewScores.
// BuildStatusRows has to run before BuildScores, whose labels go through AddLabel and
// AddToStatusLine into the rows it makes. From then on two lambdas do the work: one sends the
// visible picture areas to the scores when a pane scrolls or its range changes, the other rewrites
// the labels and menu items at each Changed signal. Labels start hidden and appear when there is
// something to tell.
QLabel* AddLabel(TWindowRoles& form, const char* name, TStatusPlace place) {
  QStatusBar* bar = form.StatusLine();
  auto* label = new TStatusLabel(bar);
  label->setObjectName(QString::fromLatin1(name));
  label->setContentsMargins(0, 0, 10, 0);  // the line reads as separate figures
  // A glyph from a fallback font (∞, —) must not make the line taller: the panes
  // above keep their size whatever the line shows.
  label->setMaximumHeight(bar->fontMetrics().height());
  label->hide();
  form.AddToStatusLine(label, place);
  return label;
}

// A score's label in any state: `tip` explains the score, `value` formats a result.
template <typename Format>
void ShowScore(QLabel* label, const QString& name, const ShownScore& score, const QString& tip,
               const QString& running, Format value) {
  label->setVisible(score.state != State::Absent);
  // Set again on each call, so the reason added by an earlier failure disappears once the score
  // leaves that state.
  label->setToolTip(tip);
  switch (score.state) {
    case State::Absent:
      break;
    case State::Running:
      label->setText(name + ": " + running);
      break;
    case State::Done:
      // The formatter runs only in this state, so it need not cope with an unfinished result.
      label->setText(name + ": " + value());
      break;
    case State::Failed:
      label->setText(name + ": —");
      label->setToolTip(tip + "\n" +
                        QCoreApplication::translate("TForm1", "計算できませんでした: %1").arg(score.reason));
      break;
    case State::OnRequest:
      label->setText(name + ": " + QCoreApplication::translate("TForm1", "未計算（判定メニューから計算）"));
      break;
  }
}
}  // namespace

void TForm1::BuildStatusRows() {
  // Two rows whatever they show, so that the panes never move: a row of its own keeps
  // every score readable on a narrow window, in either language.
  StatusRows = new QWidget(StatusBar1);
  StatusRows->setObjectName("StatusRows");
  auto* rows = new QVBoxLayout(StatusRows);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(1);
  ScoreRow = new QHBoxLayout;
  LineRow = new QHBoxLayout;
  for (QHBoxLayout* row : {ScoreRow, LineRow}) {
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Each row begins with a single stretch, and AddToStatusLine works out its positions from
    // where that stretch stands.
    row->addStretch(1);
    rows->addLayout(row);
  }
  // Two lines of text and the gap between them: a font height of 16 with spacing 1 gives 33
  // pixels. AddLabel caps its labels at the same font height, so they fit.
  StatusRows->setFixedHeight(2 * StatusBar1->fontMetrics().height() + rows->spacing());
  StatusBar1->addWidget(StatusRows, 1);
}

void TForm1::AddToStatusLine(QWidget* item, TStatusPlace place) {
  switch (place) {
    case TStatusPlace::Scores:
      // The stretch stays last in this row, so count() - 1 is the place just before it. With three
      // labels present the count is 4, and the new one goes in at index 3, after them.
      ScoreRow->insertWidget(ScoreRow->count() - 1, item);
      break;
    case TStatusPlace::Left:
      // LineLeftCount is also the stretch's index: the first item goes in at 0 and pushes the
      // stretch to 1, the second goes in at 1. An item put on the left by another route would
      // break this count.
      LineRow->insertWidget(LineLeftCount++, item);
      break;
    case TStatusPlace::Right:
      // Appended behind the stretch, so these items gather at the right edge in the order they
      // were added.
      LineRow->addWidget(item);
      break;
  }
}

void TForm1::BuildScores() {
  Scores = std::make_unique<TPreviewScores>(*this);

  QLabel* ssimulacra2 = AddLabel(*this, "Ssimulacra2Label", TStatusPlace::Scores);
  QLabel* butteraugli = AddLabel(*this, "ButteraugliLabel", TStatusPlace::Scores);
  QLabel* psnr = AddLabel(*this, "PsnrLabel", TStatusPlace::Scores);
  QLabel* bpp = AddLabel(*this, "BppLabel", TStatusPlace::Scores);
  // The figures stay whole; the longer texts beside them give up their room first.
  for (QLabel* figure : {ssimulacra2, butteraugli, psnr, bpp})
    figure->setSizePolicy(QSizePolicy::Minimum, figure->sizePolicy().verticalPolicy());
  bpp->setToolTip(
      tr("bpp は JPEG の大きさを画素数で割った 1 画素あたりのビット数で、小さいほどファイルが"
         "小さくなります。"));
  QLabel* source = AddLabel(*this, "SourceJpegLabel", TStatusPlace::Left);
  source->setToolTip(
      tr("読み込んだファイル自体が JPEG なので、左の画像はすでに圧縮で劣化しており、スコアは"
         "それを元にした比較です。"));

  QAction* onOff = Judge1->addAction(tr("スコアを計算(&S)"));
  onOff->setObjectName("Scores1");
  onOff->setCheckable(true);
  QAction* runButteraugli = Judge1->addAction(tr("Butteraugli を計算(&B)（時間がかかることがあります）"));
  runButteraugli->setObjectName("Butteraugli1");
  connect(onOff, &QAction::triggered, this,
          [this](bool on) { HandleEvent([this, on] { Scores->SetEnabled(on); }); });
  connect(runButteraugli, &QAction::triggered, this,
          [this] { HandleEvent([this] { Scores->RunButteraugli(); }); });
  QAction* autoLimit = Judge1->addAction(tr("Butteraugli を自動で計算する大きさ(&A)..."));
  autoLimit->setObjectName("ButteraugliAuto1");
  connect(autoLimit, &QAction::triggered, this, [this] {
    HandleEvent([this] {
      bool ok = false;
      const int megapixels =
          QInputDialog::getInt(this, tr("Butteraugli を自動で計算する大きさ"),
                               tr("この画素数（メガピクセル）までの画像では Butteraugli を自動で計算します:"),
                               Scores->ButteraugliAutoMegapixels(), 0, 100000, 1, &ok);
      // After a cancel getInt still returns a number; only ok tells it from a choice.
      if (ok) Scores->SetButteraugliAutoMegapixels(megapixels);
    });
  });

  // What the panes show, in stored picture pixels: Butteraugli's tiles there go first.
  auto follow = [this] {
    std::vector<QRect> visible;
    for (auto [pane, shown] : {std::pair{ScrollBox1, Image1}, std::pair{ScrollBox2, Image2}}) {
      // The viewport's rectangle in the image's own coordinates, cut to the image. An 800 by 600
      // viewport scrolled to 200, 100 gives a rectangle of that size at 200, 100; a 500 by 400
      // image at the top left corner cuts it to 500 by 400.
      const QRect seen =
          QRect(shown->mapFrom(pane->viewport(), QPoint(0, 0)), pane->viewport()->size()) & shown->rect();
      const QRect part = shown->PictureArea(seen);
      // A pane with nothing in view adds no area, so the list may be empty.
      if (!part.isEmpty()) visible.push_back(part);
    }
    Scores->SetView(std::move(visible));
  };
  for (const QScrollArea* pane : {ScrollBox1, ScrollBox2})
    for (const QScrollBar* bar : {pane->horizontalScrollBar(), pane->verticalScrollBar()}) {
      connect(bar, &QScrollBar::valueChanged, this, follow);
      // Zooming, a new picture or a resized window can change what is visible without moving the
      // scroll position; the range change catches those.
      connect(bar, &QScrollBar::rangeChanged, this, follow);
    }

  auto show = [=] {
    const PreviewScoreView& view = Scores->View();
    // The percentage is cut, not rounded: a progress of 0.999 reads 99%, so 100% does not appear
    // early.
    ShowScore(ssimulacra2, "SSIMULACRA 2", view.ssimulacra2,
              tr("SSIMULACRA 2 は人の目に見える違いを測る点数で、高いほど元の画像に近く、90 を超えれば見た目"
                 "では区別できず、70 前後なら高画質です。"),
              tr("計算中 %1%").arg(static_cast<int>(view.progress * 100)),
              [&] { return QString::number(view.ssimulacra2.value, 'f', 2); });
    // While this score runs, its value field holds the largest difference so far, shown only once
    // progress is above zero.
    ShowScore(butteraugli, "Butteraugli", view.butteraugli,
              tr("Butteraugli は人の目に見える違いの大きさ（最も目立つ所の値と、画像全体の 3 ノルム）で、"
                 "小さいほど良く、1.0 未満なら見た目では区別できません。"),
              view.butteraugliProgress > 0 ? tr("計算中 %1%（ここまでの最大 %2）")
                                                 .arg(static_cast<int>(view.butteraugliProgress * 100))
                                                 .arg(QString::number(view.butteraugli.value, 'f', 3))
                                           : tr("計算中…"),
              [&] {
                return tr("%1（3 ノルム %2）")
                    .arg(QString::number(view.butteraugli.value, 'f', 3),
                         QString::number(view.butteraugli3Norm, 'f', 3));
              });
    ShowScore(psnr, "PSNR", view.psnr,
              tr("PSNR は R・G・B のすべての値の誤差から求めた信号対雑音比（dB）で、高いほど元の画像に近く、"
                 "同一の画像では無限大（∞）です。"),
              tr("計算中…"), [&] {
                // Identical pictures have no error, which makes the ratio infinite; it gets its
                // own text instead of a formatted number.
                return std::isinf(view.psnr.value) ? tr("∞（同一）")
                                                   : QString::number(view.psnr.value, 'f', 2) + " dB";
              });
    bpp->setVisible(view.enabled && view.preview);
    bpp->setText(QString::number(view.bitsPerPixel, 'f', 2) + " bpp");

    // A negative quality hides the label, 0 means a JPEG of unknown quality and a positive number
    // is the estimate: -1 shows nothing, 0 the unknown text, 85 the estimate 85.
    source->setVisible(view.preview && view.sourceJpegQuality >= 0);
    const QString quality =
        view.sourceJpegQuality > 0 ? tr("推定画質 %1").arg(view.sourceJpegQuality) : tr("画質不明");
    if (view.sourceDamage == jpegcodec::Damage::None) {
      source->setText(view.enabled ? tr("元画像は JPEG（%1）: 圧縮済みの画像との比較です").arg(quality)
                                   : tr("元画像は JPEG（%1）").arg(quality));
    } else {
      // Shown as the library decodes it, as other viewers do; the line says so.
      const QString damage = view.sourceDamage == jpegcodec::Damage::EndsEarly ? tr("データが途中で終わっています")
                                                                               : tr("データが壊れています");
      source->setText(view.enabled ? tr("元画像は壊れた JPEG（%1）: 壊れた画像との比較です").arg(damage)
                                   : tr("元画像は壊れた JPEG（%1）").arg(damage));
    }

    // While the slider's new quality is still encoded, the figures are the previous
    // quality's: greyed, and the first says whose they are.
    const bool stale = view.preview && ViewportPreview && ViewportPreview->Pending();
    for (QLabel* label : {ssimulacra2, butteraugli, psnr, bpp}) label->setEnabled(!stale);
    if (stale) ssimulacra2->setText(ssimulacra2->text() + tr("（画質 %1 のもの）").arg(view.quality));

    // setChecked does not emit triggered, so bringing the tick in line here does not call
    // SetEnabled again.
    onOff->setChecked(view.enabled);
    runButteraugli->setEnabled(Scores->CanRunButteraugli());
  };
  connect(Scores.get(), &TPreviewScores::Changed, this, show);
  // No Changed signal has arrived yet, so this first pass gives the labels and menu items their
  // starting state.
  show();
}
