// SPDX-License-Identifier: GPL-3.0-or-later
#include "aToolDlg.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <algorithm>
#include <climits>

#include "Exceptions.h"
#include "Rbcbutil.h"
#include "Strings.h"

namespace {
// Design geometry; a label or an edit box never gets less than its font needs, so
// the Japanese texts are not clipped. Buttons keep their design size, which fits.
void Place(QWidget* widget, int left, int top, int width, int height) {
  // The hint depends on the widget's text and font, so both must be set before this is called. The
  // given width and height are only lower bounds: a design height of 20 with a hint of 24 gives
  // 24, and the widget grows right and down from its fixed left and top.
  const QSize hint = widget->sizeHint();
  widget->setGeometry(left, top, std::max(width, hint.width()), std::max(height, hint.height()));
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  // getcwd returns null when it fails, for instance when the folder has been removed or its path
  // is longer than the buffer. The empty string then tells DirectoryKeeper that there is nothing
  // to restore.
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Sets the current directory back when the scope ends, whatever way it ends.
class DirectoryKeeper {
 public:
  DirectoryKeeper() : saved_(CurrentDirectory()) {}
  ~DirectoryKeeper() {
    if (!saved_.empty() && ::chdir(saved_.c_str()) != 0) {
      // The folder is gone; there is nothing better to return to.
    }
  }
  // A copy would change the directory a second time, at the end of its own life, so each saved
  // folder has one keeper.
  DirectoryKeeper(const DirectoryKeeper&) = delete;
  DirectoryKeeper& operator=(const DirectoryKeeper&) = delete;

 private:
  std::string saved_;
};

// The names the program gives the tools by itself (the dialog's, the settings'
// defaults); a settings file may hold them.
const char* const kDefaultToolNames[] = {
    QT_TRANSLATE_NOOP("TToolDlg", "ツールA"),  QT_TRANSLATE_NOOP("TToolDlg", "ツールB"),
    QT_TRANSLATE_NOOP("TToolDlg", "ツールC"),  QT_TRANSLATE_NOOP("TToolDlg", "ツール&A"),
    QT_TRANSLATE_NOOP("TToolDlg", "ツール&B"), QT_TRANSLATE_NOOP("TToolDlg", "ツール&C")};
}  // namespace

TToolDlg::TToolDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("ツールの設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(365, 215);

  // The page control has to exist before the sheets, because BuildSheet adds each page to it.
  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(8, 8, 345, 161);
  TabSheet1 = BuildSheet(tr("ツールA"), "ツールA", Label1, NameEditA, Label2, ExeEditA, ButtonA);
  TabSheet2 = BuildSheet(tr("ツールB"), "ツールB", Label3, NameEditB, Label4, ExeEditB, ButtonB);
  TabSheet3 = BuildSheet(tr("ツールC"), "ツールC", Label7, NameEditC, Label8, ExeEditC, ButtonC);
  PageControl1->setCurrentWidget(TabSheet1);

  OKBtn = new QPushButton("OK", this);
  OKBtn->setGeometry(79, 180, 75, 25);
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  CancelBtn = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
  CancelBtn->setGeometry(159, 180, 75, 25);
  // With autoDefault off, Enter does not press this button just because it has the focus; it goes
  // to the default button, OK.
  CancelBtn->setAutoDefault(false);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, PageControl1);
  // Each setTabOrder call places its second widget right after its first, so previous must move
  // along the chain. The order becomes OK, Cancel, the tabs, then name, program and browse button
  // of page A, followed by B and C.
  QWidget* previous = PageControl1;
  for (int slot = 0; slot < 3; ++slot) {
    QPushButton* button = slot == 0 ? ButtonA : slot == 1 ? ButtonB : ButtonC;
    for (QWidget* next : {static_cast<QWidget*>(NameEdit(slot)), static_cast<QWidget*>(ExeEdit(slot)),
                          static_cast<QWidget*>(button)}) {
      setTabOrder(previous, next);
      previous = next;
    }
  }

  // Linux programs carry no extension, so both choices list every file.
  OpenDialog1.filter = {{FromQ(tr("プログラム")), "*"}, {FromQ(tr("すべて")), "*"}};

  // The slots take their first values from the edit boxes: the untranslated default names and
  // empty program paths. They hold until the owner writes others or Execute accepts an edit.
  for (int slot = 0; slot < 3; ++slot) {
    ToolName[slot] = FromQ(NameEdit(slot)->text());
    ToolExe[slot] = FromQ(ExeEdit(slot)->text());
  }
}

TToolDlg::~TToolDlg() = default;

// Builds one page and hands its widgets back through the reference parameters, which are the
// dialog's own members. caption is the translated tab text, while name goes into the edit box as
// it stands, so the stored default is independent of the window's language.
QWidget* TToolDlg::BuildSheet(const QString& caption, const char* name, QLabel*& nameLabel, QLineEdit*& nameEdit,
                              QLabel*& exeLabel, QLineEdit*& exeEdit, QPushButton*& button) {
  auto* sheet = new QWidget;
  nameEdit = new QLineEdit(QString::fromUtf8(name), sheet);
  Place(nameEdit, 8, 32, 121, 20);
  nameLabel = new QLabel(tr("ツールの名前(&N)"), sheet);
  // A label taller than its design height of 12 grows upwards, so that it does not run into the
  // edit box below. With a hint of 18 the top becomes 16 - 6 = 10 and the bottom stays at 28,
  // above the box at 32.
  Place(nameLabel, 8, 16 - (nameLabel->sizeHint().height() - 12), 86, 12);
  // The buddy makes the label's Alt+N shortcut move the focus into the edit box.
  nameLabel->setBuddy(nameEdit);

  exeEdit = new QLineEdit(sheet);
  Place(exeEdit, 8, 80, 257, 20);
  exeLabel = new QLabel(tr("ツールのプログラム(&P)"), sheet);
  Place(exeLabel, 8, 64 - (exeLabel->sizeHint().height() - 12), 115, 12);
  exeLabel->setBuddy(exeEdit);

  button = new QPushButton(tr("参照(&B)"), sheet);
  button->setGeometry(272, 80, 57, 25);
  button->setAutoDefault(false);
  // One handler serves all three pages, and ButtonAClick finds the page by comparing this pointer
  // with the button members.
  QPushButton* sender = button;
  connect(button, &QPushButton::clicked, this,
          [this, sender] { HandleEvent([=] { ButtonAClick(sender); }); });

  PageControl1->addTab(sheet, caption);
  return sheet;
}

// slot must be 0, 1 or 2, as the index is not checked. The array is built from the members on each
// call, so it is usable only once all sheets are built.
QLineEdit* TToolDlg::NameEdit(int slot) const {
  QLineEdit* const edits[3] = {NameEditA, NameEditB, NameEditC};
  return edits[slot];
}

QLineEdit* TToolDlg::ExeEdit(int slot) const {
  QLineEdit* const edits[3] = {ExeEditA, ExeEditB, ExeEditC};
  return edits[slot];
}

QString TToolDlg::ShownName(const std::string& stored) {
  for (const char* name : kDefaultToolNames)
    if (stored == name) return tr(name);
  return ToQ(stored);
}

bool TToolDlg::Execute() {
  // A name left as shown keeps its stored text, so a default name shown translated
  // is written back untranslated.
  QString shownNames[3];
  for (int slot = 0; slot < 3; ++slot) {
    shownNames[slot] = ShownName(ToolName[slot]);
    NameEdit(slot)->setText(shownNames[slot]);
    ExeEdit(slot)->setText(PathToQ(ToolExe[slot]));
  }
  int result;
  {
    // A browse may leave the process in another folder.
    DirectoryKeeper keeper;
    result = CurrentUi().RunModal(*this);
  }
  // After Cancel the slot values are untouched, and the texts left in the boxes are overwritten by
  // the next Execute.
  if (result != QDialog::Accepted) return false;
  for (int slot = 0; slot < 3; ++slot) {
    if (NameEdit(slot)->text() != shownNames[slot]) ToolName[slot] = FromQ(NameEdit(slot)->text());
    ToolExe[slot] = PathFromQ(ExeEdit(slot)->text());
  }
  return true;
}

void TToolDlg::ButtonAClick(QObject* Sender) {
  int slot = Sender == ButtonA ? 0 : Sender == ButtonB ? 1 : Sender == ButtonC ? 2 : -1;
  // The sender is checked before the file dialog opens, since -1 must not reach NameEdit or
  // ExeEdit as an index.
  if (slot < 0) throw Exception(FromQ(tr("そんなアホな…")));
  std::string path;
  if (!CurrentUi().OpenFileDialog(this, OpenDialog1, path)) return;
  ExeEdit(slot)->setText(PathToQ(path));
  // A choice also replaces the tool's name, even one typed by hand: "/usr/bin/convert.sh" gives
  // "convert". Execute then stores it like any other edited name.
  NameEdit(slot)->setText(PathToQ(ExtractBaseName(path)));
}

void TToolDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as when a minimised window is
  // restored. Centring on those would undo a move made by the user.
  if (event->spontaneous()) return;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame, not just the client area, is centred, and move also places the frame's corner, so
  // the title bar is accounted for.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}
