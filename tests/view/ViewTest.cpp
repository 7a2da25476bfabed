// SPDX-License-Identifier: GPL-3.0-or-later
// Layout, zoom and drag-scrolling of the two panes.
#include "WindowFixture.h"

TEST_F(WindowTest, PanesSplitTheClientWidthEvenly) {
  struct Case {
    int clientWidth, paneWidth, rightPaneLeft;
  };
  // An odd width leaves one column of the panel between the panes.
  const Case cases[] = {{621, 310, 311}, {800, 400, 400}, {619, 309, 310}};
  for (const Case& c : cases) {
    SetClientSize(c.clientWidth, 300);
    EXPECT_EQ(form->Internals().ScrollBox1->geometry(), QRect(0, 0, c.paneWidth, 271)) << c.clientWidth;
    EXPECT_EQ(form->Internals().ScrollBox2->geometry(), QRect(c.rightPaneLeft, 0, c.paneWidth, 271)) << c.clientWidth;
  }
}

TEST_F(WindowTest, ZoomStepsFromOneToSixSizingBothImages) {
  LoadPicture(101, 57);
  const double in[] = {2, 3, 4, 5, 6, 6};
  for (double factor : in) {
    form->ZoomInSpeedButtonClick();
    EXPECT_EQ(form->Internals().ZoomFactor, factor);
    const QSize expected(static_cast<int>(101 * factor), static_cast<int>(57 * factor));
    EXPECT_EQ(form->Internals().Image1->size(), expected) << factor;
    EXPECT_EQ(form->Internals().Image2->size(), expected) << factor;
  }
  const double out[] = {5, 4, 3, 2, 1, 1};
  for (double factor : out) {
    form->ZoomOutSpeedButtonClick();
    EXPECT_EQ(form->Internals().ZoomFactor, factor);
    EXPECT_EQ(form->Internals().Image1->size(), QSize(static_cast<int>(101 * factor), static_cast<int>(57 * factor)));
    EXPECT_EQ(form->Internals().Image2->size(), form->Internals().Image1->size());
  }
  form->ZoomInSpeedButtonClick();
  form->ZoomInSpeedButtonClick();
  EXPECT_EQ(form->Internals().Image1->size(), QSize(303, 171));
  EXPECT_EQ(form->Internals().Image2->size(), QSize(303, 171));
}

TEST_F(WindowTest, ZoomWithoutPictureKeepsTheFactorForTheNextLoad) {
  form->ZoomInSpeedButtonClick();
  EXPECT_EQ(form->Internals().ZoomFactor, 2.0);
  EXPECT_EQ(form->Internals().Image1->size(), QSize(0, 0));
  EXPECT_EQ(form->Internals().Image2->size(), QSize(0, 0));
  LoadPicture(30, 20);
  EXPECT_EQ(form->Internals().Image1->size(), QSize(60, 40));
  EXPECT_EQ(form->Internals().Image2->size(), QSize(60, 40));
}

TEST_F(WindowTest, ZoomShiftsEachPaneByHalfItsSizeWithinItsRange) {
  SetClientSize(800, 329);  // panes of 400 × 300
  ASSERT_EQ(form->Internals().ScrollBox1->size(), QSize(400, 300));
  LoadPicture(300, 200);
  ASSERT_EQ(Maximum(form->Internals().ScrollBox1), QPoint(0, 0));

  // 600 × 400: the horizontal shift of 200 fits, the vertical one of 150 is clamped
  // (to the range the pane keeps once its scroll bars have appeared).
  form->ZoomInSpeedButtonClick();
  QApplication::processEvents();
  for (QScrollArea* pane : {form->Internals().ScrollBox1, form->Internals().ScrollBox2}) {
    const QPoint max = Maximum(pane);
    ASSERT_GT(max.x(), 200);
    ASSERT_LT(max.y(), 150);
    EXPECT_EQ(Position(pane), QPoint(200, max.y()));
  }
  const int firstY = Position(form->Internals().ScrollBox1).y();
  // 900 × 600: both shifts fit.
  form->ZoomInSpeedButtonClick();
  QApplication::processEvents();
  for (QScrollArea* pane : {form->Internals().ScrollBox1, form->Internals().ScrollBox2}) EXPECT_EQ(Position(pane), QPoint(400, firstY + 150));

  // Back to 600 × 400: the positions are first clamped into the smaller range, then
  // lowered by half a pane; back to 300 × 200 they stop at 0.
  form->ZoomOutSpeedButtonClick();
  QApplication::processEvents();
  for (QScrollArea* pane : {form->Internals().ScrollBox1, form->Internals().ScrollBox2}) {
    const QPoint max = Maximum(pane);
    ASSERT_LT(max.x(), 400);
    EXPECT_EQ(Position(pane), QPoint(max.x() - 200, std::max(0, std::min(firstY + 150, max.y()) - 150)));
  }
  form->ZoomOutSpeedButtonClick();
  for (QScrollArea* pane : {form->Internals().ScrollBox1, form->Internals().ScrollBox2}) EXPECT_EQ(Position(pane), QPoint(0, 0));

  // A step at a limit changes nothing.
  ScrollTo(form->Internals().ScrollBox1, {0, 0});
  form->ZoomOutSpeedButtonClick();
  EXPECT_EQ(form->Internals().Image1->size(), QSize(300, 200));
}

TEST_F(WindowTest, DragOnEitherImageWithAnyButtonScrollsBothPanesAlike) {
  SetClientSize(800, 429);
  LoadPicture(1000, 800);
  for (TImage* pressed : {form->Internals().Image2, form->Internals().Image1}) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
      SCOPED_TRACE(testing::Message() << (pressed == form->Internals().Image1 ? "left" : "right") << " image, button "
                                      << button);
      ScrollTo(form->Internals().ScrollBox1, {100, 100});
      ScrollTo(form->Internals().ScrollBox2, {100, 100});
      // The handlers see positions in the pressed image, which moves as its pane
      // scrolls (as Qt delivers them while the button is held).
      auto at = [&](QPoint cursor) { return cursor - pressed->pos(); };
      const QPoint cursor(200, 150);

      QTest::mousePress(pressed, button, {}, at(cursor));
      EXPECT_TRUE(form->Internals().Dragging);
      ASSERT_TRUE(QApplication::overrideCursor());
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);

      // The picture follows the cursor 30 to the left and 10 up.
      QTest::mouseMove(pressed, at(cursor - QPoint(30, 10)));
      EXPECT_EQ(Position(form->Internals().ScrollBox1), QPoint(130, 110));
      EXPECT_EQ(Position(form->Internals().ScrollBox2), QPoint(130, 110));
      QTest::mouseMove(pressed, at(cursor - QPoint(30, 10)));  // the cursor stands still
      QTest::mouseRelease(pressed, button, {}, at(cursor - QPoint(30, 10)));
      EXPECT_EQ(Position(form->Internals().ScrollBox1), QPoint(130, 110));
      EXPECT_EQ(Position(form->Internals().ScrollBox2), QPoint(130, 110));
      EXPECT_FALSE(form->Internals().Dragging);
      EXPECT_FALSE(QApplication::overrideCursor());
    }
  }

  // Beyond a range end the positions stop at the end, in both panes.
  QTest::mousePress(form->Internals().Image2, Qt::LeftButton, {}, QPoint(500, 400));
  QTest::mouseMove(form->Internals().Image2, QPoint(-5000, -5000));
  QTest::mouseRelease(form->Internals().Image2, Qt::LeftButton, {}, QPoint(-5000, -5000));
  EXPECT_EQ(Position(form->Internals().ScrollBox1), Maximum(form->Internals().ScrollBox1));
  EXPECT_EQ(Position(form->Internals().ScrollBox2), Maximum(form->Internals().ScrollBox2));

  // Without a press, moves and a release move nothing.
  ScrollTo(form->Internals().ScrollBox1, {50, 50});
  ScrollTo(form->Internals().ScrollBox2, {50, 50});
  form->Image1MouseMove(form->Internals().Image2, 0, 0);
  QTest::mouseRelease(form->Internals().Image2, Qt::LeftButton, {}, QPoint(0, 0));
  EXPECT_EQ(Position(form->Internals().ScrollBox1), QPoint(50, 50));
  EXPECT_EQ(Position(form->Internals().ScrollBox2), QPoint(50, 50));
}
