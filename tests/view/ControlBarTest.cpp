// SPDX-License-Identifier: GPL-3.0-or-later
// The control bar's labels show their whole text, descenders and access key underline
// included, in either language, on a screen of device pixel ratio 2 and of ratio 1.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QWindow>
#include <string>

#include "FormHarness.h"
#include "Language.h"
#include "TestScreens.h"

namespace {
// Builds the window once for each language and measures the labels of Panel1 at ratio 2, then
// moves the same window to the screen named "low" and measures again at ratio 1. The screens are
// requested while this constant is initialised, ahead of the test body, which stops at once if
// that failed.
const bool kTwoScreens = UseTwoTestScreens();

void ExpectWholeLabels(TForm1& form, const std::string& where) {
  for (QLabel* label : form.Internals().Panel1->findChildren<QLabel*>()) {
    const std::string name = where + " " + label->text().toStdString();
    const QSize hint = label->sizeHint();
    EXPECT_GE(label->width(), hint.width()) << name;
    EXPECT_GE(label->height(), hint.height()) << name;
    // A frame or margins take height from the text, so the inner rectangle is checked against the
    // font too.
    EXPECT_GE(label->contentsRect().height(), label->fontMetrics().height()) << name;
    // geometry() is in the parent's coordinates, so these comparisons hold for labels and a
    // TrackBar1 placed directly in Panel1.
    EXPECT_TRUE(form.Internals().Panel1->rect().contains(label->geometry())) << name;
    EXPECT_FALSE(label->geometry().intersects(form.Internals().TrackBar1->geometry())) << name;
  }
}
}  // namespace

TEST(ControlBar, NoLabelIsClippedAtEitherDensityInEitherLanguage) {
  ASSERT_TRUE(kTwoScreens);
  QScreen* low = nullptr;
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == "low") low = screen;
  ASSERT_NE(low, nullptr);
  for (UiLanguage language : {UiLanguage::Japanese, UiLanguage::English}) {
    ASSERT_TRUE(InstallTranslations(language, LUMESA_TRANSLATIONS_DIR));
    FormHarness h(FormShow::Exposed);
    const std::string tongue = language == UiLanguage::English ? "en" : "ja";
    ASSERT_EQ(h->devicePixelRatioF(), 2.0);
    h->Internals().Label2->setText("100");
    ExpectWholeLabels(*h, tongue + " ratio 2");
    h->windowHandle()->setScreen(low);
    // Waiting runs the event loop until the window has taken on the new ratio; measuring sooner
    // could still see the old layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h->devicePixelRatioF() == 1.0; }));
    ExpectWholeLabels(*h, tongue + " ratio 1");
  }
  InstallTranslations(UiLanguage::Untranslated, QString());
}
