// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of the window: keypad zoom, digit qualities, Enter for the save button.
#include <QAction>
#include <QPushButton>
#include <QSlider>

#include "WindowFixture.h"

namespace {
class KeysTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Internals().TrackBar1->setFocus();
  }
  // A key as the focused control receives it, shortcuts first.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
};
}  // namespace

TEST_F(KeysTest, KeypadAndAltKeysZoomAndTheMenuShowsEachOnce) {
  EXPECT_EQ(form->Internals().ZoomIn1->text(), QString::fromUtf8("拡大表示(&Z)  NUM+"));
  EXPECT_EQ(form->Internals().ZoomOut1->text(), QString::fromUtf8("縮小表示(&X)  NUM-"));
  // The menu's shortcut column names the buttons' Alt keys, which still reach the buttons
  // (a mnemonic clicks a moment later).
  EXPECT_EQ(form->Internals().ZoomIn1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Z));
  EXPECT_EQ(form->Internals().ZoomOut1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
  Press(Qt::Key_Z, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Internals().ZoomFactor == 2.0; }, 2000));
  Press(Qt::Key_X, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Internals().ZoomFactor == 1.0; }, 2000));

  Press(Qt::Key_Plus, Qt::KeypadModifier);
  Press(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(form->Internals().ZoomFactor, 3.0);
  Press(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(form->Internals().ZoomFactor, 2.0);
  Press(Qt::Key_Minus);  // the main keyboard's minus is no zoom key
  EXPECT_EQ(form->Internals().ZoomFactor, 2.0);
}

TEST_F(KeysTest, MainKeyboardDigitsChooseQualitiesKeypadDigitsDoNot) {
  LoadPicture(40, 30);
  const QString before = form->windowTitle();
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int quality;
  };
  const Step steps[] = {
      {Qt::Key_5, Qt::KeypadModifier, 90}, {Qt::Key_5, Qt::NoModifier, 50}, {Qt::Key_0, Qt::KeypadModifier, 50},
      {Qt::Key_0, Qt::NoModifier, 100},    {Qt::Key_1, Qt::KeypadModifier, 100}, {Qt::Key_1, Qt::NoModifier, 10},
  };
  for (const Step& step : steps) {
    Press(step.key, step.modifiers);
    EXPECT_EQ(form->Internals().TrackBar1->value(), step.quality) << step.key << (step.modifiers ? " keypad" : "");
  }
  EXPECT_NE(form->windowTitle(), before);  // the digits re-encoded
}

TEST_F(KeysTest, EnterSavesUnlessTheFocusedControlUsesIt) {
  Press(Qt::Key_Return);  // no preview yet: nothing
  EXPECT_TRUE(ui.saveDialogs.empty());

  LoadPicture(40, 30);
  Press(Qt::Key_Return);
  Press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(ui.saveDialogs.size(), 2u);

  // A focused button takes Enter itself.
  form->Internals().OpenBitBtn->setFocus();
  Press(Qt::Key_Return);
  EXPECT_EQ(ui.openDialogs.size(), 1u);
  EXPECT_EQ(ui.saveDialogs.size(), 2u);
}
