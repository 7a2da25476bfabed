// SPDX-License-Identifier: GPL-3.0-or-later
// Flicker: Space held, F, A and Escape; and the keys of the views against the
// window's own.
#include <QMenu>
#include <QPushButton>
#include <set>

#include "CompareFixture.h"

namespace {
class FlickerTest : public CompareTest {
 protected:
  void SetUp() override {
    CompareTest::SetUp();
    LoadCoarse(120, 90);
    // A point whose original and JPEG differ, to tell which one the pane shows.
    for (int x = 0; x < 120 && spot.x() < 0; ++x)
      for (int y = 0; y < 90; ++y)
        if (Original({x, y}) != Jpeg({x, y})) {
          spot = {x, y};
          break;
        }
    ASSERT_GE(spot.x(), 0);
  }

  // Which picture the right pane shows at the spot, as the screen has it.
  enum Shown { kOriginal, kJpeg, kNeither };
  Shown RightShows() {
    const QRgb shown = ShownAt(Screen(), spot + form->Internals().Image2->pos());
    return shown == Original(spot) ? kOriginal : shown == Jpeg(spot) ? kJpeg : kNeither;
  }

  static void SendKey(QWidget* to, QEvent::Type type, bool autoRepeat) {
    QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, " ", autoRepeat);
    QApplication::sendEvent(to, &key);
  }

  QPoint spot{-1, -1};
};
}  // namespace

TEST_F(FlickerTest, SpaceShowsTheOriginalWhileHeldWhicheverControlHasTheFocus) {
  ASSERT_EQ(RightShows(), kJpeg);
  const QString caption = form->windowTitle();
  for (QWidget* focused : std::initializer_list<QWidget*>{form->Internals().OpenBitBtn, form->Internals().BitBtn1, form->Internals().TrackBar1,
                                                          form->Internals().ZoomInBitBtn}) {
    SCOPED_TRACE(focused->metaObject()->className());
    focused->setFocus();
    SendKey(focused, QEvent::KeyPress, false);
    EXPECT_EQ(RightShows(), kOriginal);
    EXPECT_TRUE(form->Internals().StatusBar1->findChild<QLabel*>("RightPaneLabel")
                    ->text()
                    .contains(QString::fromUtf8("元の画像")));
    // Auto-repeat sends releases and presses while the key stays down: no flicker.
    for (int i = 0; i < 3; ++i) {
      SendKey(focused, QEvent::KeyRelease, true);
      EXPECT_EQ(RightShows(), kOriginal) << "repeat " << i;
      SendKey(focused, QEvent::KeyPress, true);
    }
    SendKey(focused, QEvent::KeyRelease, false);
    EXPECT_EQ(RightShows(), kJpeg);
  }
  // No button took the key, and nothing was encoded or loaded again.
  EXPECT_TRUE(ui.openDialogs.empty());
  EXPECT_TRUE(ui.saveDialogs.empty());
  EXPECT_EQ(form->Internals().ZoomFactor, 1.0);
  EXPECT_EQ(form->windowTitle(), caption);
}

TEST_F(FlickerTest, LosingTheWindowWhileSpaceIsHeldShowsTheJpegAgain) {
  SendKey(form->Internals().TrackBar1, QEvent::KeyPress, false);
  ASSERT_TRUE(Compare().ShowsOriginal());
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(form.get(), &deactivate);
  EXPECT_FALSE(Compare().ShowsOriginal());
}

TEST_F(FlickerTest, FFlipsAndStaysAAlternatesUntilAOrEscape) {
  form->Internals().TrackBar1->setFocus();
  Press(Qt::Key_F);
  EXPECT_EQ(RightShows(), kOriginal);
  EXPECT_TRUE(Compare().FlipItem->isChecked());
  Press(Qt::Key_F);
  EXPECT_EQ(RightShows(), kJpeg);

  Compare().PeriodItems[0]->trigger();  // a quarter second
  EXPECT_EQ(Compare().FlickerPeriod(), 250);
  for (Qt::Key stop : {Qt::Key_A, Qt::Key_Escape}) {
    Press(Qt::Key_A);
    ASSERT_TRUE(Compare().AutoFlicker());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Compare().ShowsOriginal(); }, 1000));
    EXPECT_EQ(RightShows(), kOriginal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Compare().ShowsOriginal(); }, 1000));
    EXPECT_EQ(RightShows(), kJpeg);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Compare().ShowsOriginal(); }, 1000));
    Press(stop);
    EXPECT_FALSE(Compare().AutoFlicker()) << stop;
    EXPECT_EQ(RightShows(), kJpeg) << stop;
  }
}

// Every key of the views is new to the window: none equals a menu item's shortcut, a
// button's or a menu's Alt letter, a digit, Enter or a keypad zoom key.
TEST_F(FlickerTest, NoNewKeyEqualsAShortcutTheWindowHad) {
  std::set<QAction*> views;
  std::vector<QMenu*> menus = {form->Internals().View1};
  while (!menus.empty()) {
    QMenu* menu = menus.back();
    menus.pop_back();
    for (QAction* item : menu->actions()) {
      views.insert(item);
      if (item->menu()) menus.push_back(item->menu());
    }
  }

  std::vector<QKeySequence> old = {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                                   QKeySequence(Qt::KeypadModifier | Qt::Key_Enter),
                                   QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
                                   QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)};
  for (int digit = Qt::Key_0; digit <= Qt::Key_9; ++digit) old.push_back(QKeySequence(digit));
  for (QAction* item : form->findChildren<QAction*>())
    if (!views.count(item))
      for (const QKeySequence& key : item->shortcuts()) old.push_back(key);
  for (QPushButton* button : form->findChildren<QPushButton*>())
    old.push_back(QKeySequence::mnemonic(button->text()));
  for (QMenu* menu : form->findChildren<QMenu*>()) old.push_back(QKeySequence::mnemonic(menu->title()));
  old.push_back(QKeySequence::mnemonic(form->Internals().Label1->text()));
  ASSERT_TRUE(std::count(old.begin(), old.end(), QKeySequence(Qt::CTRL | Qt::Key_W)));  // the list is real
  ASSERT_TRUE(std::count(old.begin(), old.end(), QKeySequence(Qt::ALT | Qt::Key_S)));

  std::vector<QKeySequence> added = {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Escape)};
  for (QAction* item : views)
    if (!item->shortcut().isEmpty()) added.push_back(item->shortcut());
  for (Qt::Key key : {Qt::Key_S, Qt::Key_D, Qt::Key_F, Qt::Key_A, Qt::Key_W})
    EXPECT_TRUE(std::count(added.begin(), added.end(), QKeySequence(key)))
        << QKeySequence(key).toString().toStdString();
  for (size_t i = 0; i < added.size(); ++i) {
    const std::string name = added[i].toString().toStdString();
    EXPECT_FALSE(std::count(old.begin(), old.end(), added[i])) << name << " was the window's already";
    EXPECT_EQ(std::count(added.begin(), added.end(), added[i]), 1) << name << " twice";
  }
}
