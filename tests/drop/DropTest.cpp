// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QWidget>
#include <QtTest/QTest>

#include "DPanel.h"
#include "DropHelpers.h"
#include "Files.h"
#include "FormHarness.h"
#include "ImageControl.h"
#include "TestFiles.h"

namespace {
using Argv = std::vector<std::string>;

// A panel on its own, as a window, that records what its handler receives.
struct LonePanel {
  TDropPanel panel;
  std::vector<std::vector<AnsiString>> drops;
  LonePanel() {
    // Large enough to hold the point (20, 20) that Drop aims at.
    panel.resize(200, 100);
    panel.SetDragDropAccept(true);
    panel.OnDropFiles = [this](QObject* sender, int count, const AnsiString* names) {
      EXPECT_EQ(sender, &panel);
      // Copies the names, so the record does not depend on the array after the handler returns.
      drops.emplace_back(names, names + count);
    };
    panel.show();
    // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor does
    // not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
  }
  DropResult Drop(const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    return DropOnWindow(&panel, {20, 20}, urls, actions);
  }
};
}  // namespace

TEST(DropFiles, OneDropLoadsTheWholeLongNameAndStartsNoCopy) {
  ScratchDir dir;
  // Deeper than any short path buffer: the name must arrive whole.
  std::string folder = dir.Path();
  // Each level adds 91 bytes, a slash and 90 letters, because a single path component may not
  // exceed 255 bytes. mkdir makes one level at a time, so the outer folder comes first.
  for (char c : {'a', 'b', 'c'}) {
    folder += "/" + std::string(90, c);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  }
  const std::string file = MakeBitmapFile(folder + "/写真 1.bmp");
  // The folders give 273 bytes and "/写真 1.bmp" 13 more, as each kanji takes three in UTF-8. The
  // scratch path has to supply at least 15 for the total to pass 300.
  ASSERT_GT(file.size(), 300u);
  FormHarness h(FormShow::Exposed);

  const DropResult result = DropOnControl(h.form->Internals().DropPanel1, FileUrls({file}));

  EXPECT_TRUE(result.dropped);
  EXPECT_EQ(result.action, Qt::CopyAction);  // offered copy or move: never taken as a move
  EXPECT_EQ(h.form->Internals().CurrentFile, file);
  // 8 is MakeBitmapFile's default width: the picture itself was read, not just its name stored.
  EXPECT_EQ(h.form->Internals().Image1->Picture().Width(), 8);
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(h.ui.started.empty());
  EXPECT_TRUE(h.ui.errors.empty());
}

TEST(DropFiles, ThreeFilesLoadTheFirstAndStartACopyForEachOther) {
  ScratchDir dir;
  const std::string a = MakeBitmapFile(dir.File("a.bmp"));
  // The space in the first name shows whether it stays one argument when the copy is started.
  const std::string b = dir.File("b c.jpg"), c = dir.File("c.png");  // never opened here
  FormHarness h(FormShow::Exposed);

  DropOnControl(h.form->Internals().Image1, FileUrls({a, b, c}));

  EXPECT_EQ(h.form->Internals().CurrentFile, a);
  // One start per remaining file, in the order of the drop, each with the executable's path and a
  // single file name.
  EXPECT_EQ(h.ui.started, (std::vector<Argv>{{OwnExecutablePath(), b}, {OwnExecutablePath(), c}}));
  EXPECT_TRUE(h.ui.errors.empty());
}

TEST(DropFiles, FaultInTheHandlerIsReportedAndTheNextDropIsTaken) {
  ScratchDir dir;
  const std::string missing = dir.File("gone.bmp");
  const std::string good = MakeBitmapFile(dir.File("good.bmp"));
  FormHarness h(FormShow::Exposed);

  // The two good files after the missing one would each start a copy if the handler carried on
  // past the fault.
  DropOnControl(h.form->Internals().DropPanel1, FileUrls({missing, good, good}));
  ASSERT_EQ(h.ui.errors, Argv{"ﾌｧｲﾙ " + missing + " は開けません."});
  EXPECT_TRUE(h.ui.started.empty());  // the fault ends the handler before any copy starts

  const DropResult again = DropOnControl(h.form->Internals().DropPanel1, FileUrls({good}));
  EXPECT_TRUE(again.dropped);
  EXPECT_EQ(h.form->Internals().CurrentFile, good);
  // Still the one error from the first drop: the second added none.
  EXPECT_EQ(h.ui.errors.size(), 1u);
}

TEST(DropFiles, DropOverEveryControlOfTheClientAreaReachesThePanel) {
  ScratchDir dir;
  FormHarness h(FormShow::Exposed);
  TForm1& f = *h.form;
  DropOnControl(f.Internals().DropPanel1, FileUrls({MakeBitmapFile(dir.File("first.bmp"))}));  // gives the images a size
  // With the images 8 by 6, the point (4, 3) used for them below lies inside.
  ASSERT_EQ(f.Internals().Image2->width(), 8);

  // Each point is in its control's own coordinates. The scroll boxes are entered through their
  // viewports, the child widgets that cover their visible area.
  const std::pair<QWidget*, QPoint> targets[] = {
      {f.Internals().Image1, {4, 3}},
      {f.Internals().Image2, {4, 3}},
      {f.Internals().ScrollBox1->viewport(), f.Internals().ScrollBox1->viewport()->rect().center()},
      {f.Internals().ScrollBox2->viewport(), f.Internals().ScrollBox2->viewport()->rect().center()},
      {f.Internals().Panel1, {2, 2}},
      {f.Internals().TrackBar1, {100, 12}},
      {f.Internals().ZoomInBitBtn, {20, 12}},
      {f.Internals().ZoomOutBitBtn, {20, 12}},
      {f.Internals().OpenBitBtn, {37, 12}},
      {f.Internals().BitBtn1, {37, 12}},
      {f.Internals().Label1, {5, 5}},
      {f.Internals().Label2, {5, 5}},
  };
  int n = 0;
  for (const auto& [control, local] : targets) {
    const QPoint at = control->mapTo(&f, local);
    // childAt gives the innermost visible child at the point. Without this check a control covered
    // by another, or moved in the layout, would pass while the drop went elsewhere.
    ASSERT_EQ(f.childAt(at), control) << control->metaObject()->className() << " " << n;
    // A new name each round, over0.bmp to over11.bmp, so that CurrentFile can match only if this
    // very drop was loaded.
    const std::string file = MakeBitmapFile(dir.File("over" + std::to_string(n++) + ".bmp"));
    const DropResult result = DropOnWindow(&f, at, FileUrls({file}));
    EXPECT_TRUE(result.dropped) << file;
    EXPECT_EQ(f.Internals().CurrentFile, file);
  }

  // The menu bar is not part of the client area: a drop there is not taken.
  const std::string before = f.Internals().CurrentFile;
  const DropResult overMenu = DropOnControl(f.menuBar(), FileUrls({MakeBitmapFile(dir.File("menu.bmp"))}));
  EXPECT_FALSE(overMenu.entered);
  EXPECT_EQ(f.Internals().CurrentFile, before);
  EXPECT_TRUE(h.ui.errors.empty());
}

TEST(DropPanel, PassesLocalFileNamesWithTheirBytesInOrder) {
  LonePanel p;
  // 309 bytes in all. The file need not exist, since LonePanel's handler records names and opens
  // nothing.
  const std::string longName = "/tmp/" + std::string(300, 'x') + ".bmp";
  // Eight URLs go in and five names come out: the web address, the file on another host and the
  // name with a NUL are left out, while the rest keep their order. Escapes are decoded once, so
  // "a%20b%25c" becomes "a b%c".
  const QList<QUrl> urls = {
      QUrl::fromLocalFile(QString::fromStdString(longName)),
      QUrl("https://example.org/web.jpg"),  // not a file
      QUrl::fromEncoded("file:///tmp/a%20b%25c.bmp"),
      QUrl::fromEncoded("file:///tmp/%FF%FE.bmp"),  // not UTF-8: the bytes stay
      QUrl::fromEncoded("file://otherhost/tmp/remote.bmp"),
      QUrl::fromEncoded("file://localhost/tmp/here.bmp"),
      QUrl::fromEncoded("file:///tmp/cut.bmp%00.jpg"),  // a NUL would open another file
      QUrl::fromLocalFile(QString::fromUtf8("/tmp/写真.jpg")),
  };

  const DropResult result = p.Drop(urls);

  EXPECT_TRUE(result.dropped);
  // The whole drop makes one handler call. This must hold before drops[0] is read.
  ASSERT_EQ(p.drops.size(), 1u);
  EXPECT_EQ(p.drops[0], (std::vector<AnsiString>{longName, "/tmp/a b%c.bmp", "/tmp/\xff\xfe.bmp",
                                                 "/tmp/here.bmp", "/tmp/写真.jpg"}));
}

TEST(DropPanel, RefusesDragsWithoutALocalFileOrThatOnlyMove) {
  // Each case has to be refused at the enter event already, the empty URL list included.
  const std::pair<QList<QUrl>, Qt::DropActions> cases[] = {
      {{QUrl("https://example.org/a.jpg")}, Qt::CopyAction},
      {{QUrl::fromEncoded("file://otherhost/a.bmp")}, Qt::CopyAction},
      {{}, Qt::CopyAction},
      // Taking a move would make the file manager delete the file.
      {{QUrl::fromLocalFile("/tmp/a.bmp")}, Qt::MoveAction},
  };
  // One panel serves all the cases, so a refused drag that still reached the handler would show in
  // the count at the end.
  LonePanel p;
  for (const auto& [urls, actions] : cases) {
    const DropResult result = p.Drop(urls, actions);
    EXPECT_FALSE(result.entered) << urls.size();
  }
  // Link only is harmless and taken.
  EXPECT_EQ(p.Drop({QUrl::fromLocalFile("/tmp/a.bmp")}, Qt::LinkAction).action, Qt::LinkAction);
  // The one record comes from the link drop; the four refused drags left none.
  EXPECT_EQ(p.drops.size(), 1u);
}

TEST(DropPanel, AcceptsOnlyWhenAskedAndRunsWithoutAHandler) {
  TDropPanel panel;
  // Accepting is off by default, which is why LonePanel switches it on itself.
  EXPECT_FALSE(panel.GetDragDropAccept());
  panel.resize(100, 50);
  panel.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const QList<QUrl> urls = {QUrl::fromLocalFile("/tmp/a.bmp")};
  // The panel is shown and the URL is a local file, so the switch alone accounts for the refusal.
  EXPECT_FALSE(DropOnWindow(&panel, {5, 5}, urls).entered);

  ScriptedUi ui;
  // setProperty returns true only for a property the class declares. For an unknown name Qt would
  // add a dynamic property and return false, and the panel's own switch would stay off.
  ASSERT_TRUE(panel.setProperty("DragDrogAccept", true));  // the name the window's design uses
  EXPECT_TRUE(panel.GetDragDropAccept());
  // OnDropFiles was not set here: the drop is still taken, and the missing handler must not be
  // called.
  EXPECT_TRUE(DropOnWindow(&panel, {5, 5}, urls).dropped);
  EXPECT_TRUE(ui.errors.empty());
}
