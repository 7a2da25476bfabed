// SPDX-License-Identifier: GPL-3.0-or-later
// The window in each language, and how the language is chosen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <set>

#include "FormHarness.h"
#include "Language.h"
#include "CurveTools.h"
#include "PreviewScores.h"
#include "QualitySearchDialog.h"
#include "StatusLabel.h"
#include "Ui.h"

namespace {
// The translators of a language for the object's life.
class Speaking {
 public:
  explicit Speaking(UiLanguage language) { EXPECT_TRUE(InstallTranslations(language, LUMESA_TRANSLATIONS_DIR)); }
  ~Speaking() { InstallTranslations(UiLanguage::Untranslated, QString()); }
  Speaking(const Speaking&) = delete;
  Speaking& operator=(const Speaking&) = delete;
};

// Menu titles, a menu item, a button, a label and a tool item as the window shows them.
std::vector<std::string> Captions(TForm1& form) {
  std::vector<std::string> captions;
  for (const QString& text : {form.Internals().File1->title(), form.Internals().Edit1->title(), form.Internals().Extention1->title(),
                              form.Internals().Open1->text(), form.Internals().Quality[9]->text(), form.Internals().OpenBitBtn->text(),
                              form.Internals().Label1->text(), form.Internals().ToolA1->text()})
    captions.push_back(text.toStdString());
  return captions;
}
}  // namespace

TEST(Language, ChosenByTheSettingThenByTheLocalesFirstLanguage) {
  const struct {
    const char* setting;
    const char* locale;
    UiLanguage expected;
  } cases[] = {
      {"", "C", UiLanguage::Untranslated},    {"", "ja_JP", UiLanguage::Japanese},
      {"", "de_DE", UiLanguage::English},     {"", "en_US", UiLanguage::English},
      {"en", "ja_JP", UiLanguage::English},   {" JA ", "C", UiLanguage::Japanese},
      {"ja", "fr_FR", UiLanguage::Japanese},  {"fr", "ja_JP", UiLanguage::Japanese},
      {"fr", "C", UiLanguage::Untranslated},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseLanguage(c.setting, QLocale(c.locale)), c.expected) << c.setting << " " << c.locale;
}

TEST(Language, EnglishWindowShowsEnglishAndWritesWhatTheJapaneseOneWrites) {
  FormWorkspace workspace;
  WriteText(workspace.iniPath, "[UI]\nLanguage=en\n");
  Speaking english(ChooseLanguage(LanguageSetting(), QLocale("ja_JP")));
  FormWindow window(workspace);
  window->LoadToolSettings();
  EXPECT_EQ(Captions(*window), (std::vector<std::string>{"&File", "Ima&ge", "&Extras", "&Open...", "Quality &10",
                                                         "&Open", "&Quality", "Tool &A"}));

  const std::string missing = workspace.dir.File("missing.png");
  HandleEvent([&] { window->LoadImageFile(missing); });
  EXPECT_EQ(workspace.ui.errors, std::vector<std::string>{"Cannot open file " + missing + "."});

  // The tool dialog shows the default name translated; left as shown, it is stored as
  // it was, while an edited one is stored as typed.
  workspace.ui.modalResults.push_back(QDialog::Accepted);
  workspace.ui.onModal = [&](QDialog&) {
    EXPECT_EQ(window.toolDlg->NameEditA->text(), "Tool &A");
    window.toolDlg->NameEditB->setText("Viewer");
  };
  window->Internals().ToolSetting1->trigger();
  EXPECT_EQ(window->Internals().ToolB1->text(), "Viewer");
  window->close();
  EXPECT_EQ(ReadText(workspace.iniPath),
            "[UI]\nLanguage=en\n[Extension]\nToolA_Name=ツール&A\nToolA_Exe=\nToolB_Name=Viewer\nToolB_Exe=\n"
            "ToolC_Name=ツール&C\nToolC_Exe=\n");
}

TEST(Language, JapaneseWindowKeepsItsTextsAndQtsDialogsSpeakJapanese) {
  Speaking japanese(UiLanguage::Japanese);
  FormHarness h;
  h->LoadToolSettings();
  EXPECT_EQ(Captions(*h), (std::vector<std::string>{"ﾌｧｲﾙ(&F)", "画像(&G)", "特殊(&E)", "開く(&O)...", "画質10(&1)",
                                                    "開く(&O)", "画質(&Q)", "ツール&A"}));
  const std::string missing = h.dir.File("missing.png");
  HandleEvent([&] { h->LoadImageFile(missing); });
  EXPECT_EQ(h.ui.errors, std::vector<std::string>{"ﾌｧｲﾙ " + missing + " は開けません."});

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), QString::fromUtf8("アドレス:"));
}

// In English two items of one menu never read alike, and a mnemonic is marked in
// the word itself, not repeated in brackets after it.
TEST(Language, EnglishMenusTellTheirItemsApart) {
  Speaking english(UiLanguage::English);
  FormHarness h;
  h->LoadToolSettings();
  h->FormResize();  // sets the Image menu's zoom captions
  std::vector<QMenu*> menus;
  for (QAction* title : h->menuBar()->actions())
    if (title->menu()) menus.push_back(title->menu());
  for (size_t m = 0; m < menus.size(); ++m) {
    std::set<QString> seen;
    for (QAction* item : menus[m]->actions()) {
      if (item->isSeparator()) continue;
      if (item->menu()) menus.push_back(item->menu());
      const QString caption = item->text().section('\t', 0, 0);
      QString plain = caption;
      plain.remove('&');
      EXPECT_TRUE(seen.insert(plain.simplified()).second)
          << menus[m]->title().toStdString() << ": two items read " << plain.toStdString();
      EXPECT_FALSE(caption.contains(QRegularExpression(R"(\(&.\))"))) << caption.toStdString();
    }
  }
}

// On a small screen, in either language, every score, the color space and the encoder
// are read whole on the status line (none of them ends in "…"), however crowded the
// line: a JPEG source, the Butteraugli map with its legend, the search's answer.
TEST(Language, TheStatusLineKeepsEveryFigureWholeOnASmallScreen) {
  QImage picture = MakeTestImage(96, 64);
  picture.setColorSpace(QColorSpace::AdobeRgb);
  for (const UiLanguage language : {UiLanguage::Japanese, UiLanguage::English}) {
    Speaking speaking(language);
    for (const QSize size : {QSize(1024, 700), QSize(1280, 800)}) {
      SCOPED_TRACE(testing::Message() << (language == UiLanguage::English ? "en " : "ja ") << size.width());
      FormWorkspace workspace;
      WriteText(workspace.iniPath,
                "[jpeg]\nencoder=compact\nchroma_quality_offset=-10\n[view]\nmode=difference\nmap=butteraugli\n");
      FormWindow window(workspace, {}, FormShow::Exposed);
      window->resize(size);
      window->LoadImageFile(SaveImage(picture, workspace.dir.File("tagged.jpg"), "JPG"));
      QElapsedTimer timer;
      timer.start();
      window->Internals().CurveTools->ShowSearch();
      window->Internals().CurveTools->Dialog()->Bytes->setValue(1000000);
      QTest::mouseClick(window->Internals().CurveTools->Dialog()->SearchButton, Qt::LeftButton);
      while (window->Internals().CurveTools->Searching() && timer.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
      // The scores of the quality the search chose.
      const PreviewScoreView& view = window->Internals().Scores->View();
      while ((view.ssimulacra2.state != ShownScore::State::Done || view.butteraugli.state != ShownScore::State::Done ||
              view.psnr.state != ShownScore::State::Done) &&
             timer.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
      QApplication::processEvents();
      for (const char* name : {"Ssimulacra2Label", "ButteraugliLabel", "PsnrLabel", "BppLabel", "ColourSpaceLabel",
                               "EncoderLabel", "SourceJpegLabel", "SearchResultLabel"}) {
        const auto* label = dynamic_cast<TStatusLabel*>(window->Internals().StatusBar1->findChild<QLabel*>(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->isVisible()) << name;
        // The source's note and the answer may give way, with the whole text in their
        // tooltips.
        const QRect onLine(label->mapTo(window->Internals().StatusBar1, QPoint(0, 0)), label->size());
        EXPECT_TRUE(window->Internals().StatusBar1->rect().contains(onLine)) << name << " beyond the line's end";
        if (std::string(name) == "SourceJpegLabel" || std::string(name) == "SearchResultLabel") continue;
        EXPECT_FALSE(label->Elided()) << name << ": " << label->text().toStdString() << " in " << label->width();
      }
    }
  }
}
