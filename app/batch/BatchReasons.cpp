// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchReasons.h"

#include <QCoreApplication>
#include <QLocale>

// Turns the outcome of a batch item into text for the window: a reason code with its string
// arguments becomes a sentence, and a status becomes a short label. Each reason fixes what its
// arguments mean by position, and three small helpers read them as a path, as plain text or as a
// grouped number. The code that fills in the arguments must keep to the order used here. The
// caller supplies the way paths are displayed and the caption quoted where replacing is suggested.
QString BatchReasonText(const batch::Why& why, const QString& replace,
                        const std::function<QString(const std::string&)>& shown) {
  using batch::Reason;
  // A missing argument gives an empty string, and the caller's function is not called for it.
  const auto path = [&](size_t i) { return i < why.args.size() ? shown(why.args[i]) : QString(); };
  const auto text = [&why](size_t i) {
    return i < why.args.size() ? QString::fromStdString(why.args[i]) : QString();
  };
  // Groups digits by the default locale, so "1000000" reads 1,000,000 in English. A missing or
  // non-numeric argument converts to 0 and is shown as 0.
  const auto count = [&text](size_t i) { return QLocale().toString(text(i).toLongLong()); };
  // Without a default label, a compiler that checks switches over enums can point out a reason
  // that has no case.
  switch (why.code) {
    case Reason::None:
      return QString();
    case Reason::Message:
      // The argument is already the whole message and is shown as it stands, untranslated.
      return text(0);
    case Reason::NoMemory:
      // The context and the Japanese literal together are the key of the translation. Changing
      // either one without the translation file leaves the Japanese text in an English window.
      return QCoreApplication::translate("TBatchWindow", "メモリーが足りません");
    case Reason::FolderUnreadable:
      return QCoreApplication::translate("TBatchWindow", "フォルダーを読めません: %1").arg(text(0));
    case Reason::Unreachable:
      return QCoreApplication::translate("TBatchWindow", "たどり着けません: %1").arg(text(0));
    case Reason::InputIsFolder:
      return QCoreApplication::translate("TBatchWindow",
                                         "フォルダーです (サブフォルダーも含めると、中の画像を変換します)");
    case Reason::GivenTwice:
      return QCoreApplication::translate("TBatchWindow", "2 回指定されています");
    case Reason::SharedOutput:
      // Both paths go into one arg call, which fills the places in a single pass. With chained
      // calls, a file name containing "%2" would itself be filled in by the second.
      return QCoreApplication::translate("TBatchWindow", "出力 %1 は %2 の出力でもあります")
          .arg(path(0), path(1));
    case Reason::OutputIsSource:
      return QCoreApplication::translate("TBatchWindow", "出力 %1 は元の画像 %2 です").arg(path(0), path(1));
    case Reason::OutputIsFolder:
      return QCoreApplication::translate("TBatchWindow", "出力 %1 はフォルダーです").arg(path(0));
    case Reason::OutputFolderNotWalked:
      return QCoreApplication::translate("TBatchWindow", "出力フォルダー %1 なので、中は見ません").arg(path(0));
    case Reason::OutputExists:
      // The row names the JPEG; the reason says what to do about it.
      return QCoreApplication::translate("TBatchWindow", "その JPEG が既にあります (「%1」で置き換えます)").arg(replace);
    // Like OutputExists, this quotes the caller's caption, so the advice matches the wording the
    // user sees.
    case Reason::AppearedMeanwhile:
      return QCoreApplication::translate("TBatchWindow", "JPEG が作業中に現れました (「%1」で置き換えます)")
          .arg(replace);
    case Reason::NoSuchFile:
      return QCoreApplication::translate("TBatchWindow", "ファイルがありません");
    // The variant with a detail to append; CannotOpenFile is the same message for when there is
    // none.
    case Reason::CannotOpen:
      return QCoreApplication::translate("TBatchWindow", "ファイルを開けません: %1").arg(text(0));
    case Reason::CannotOpenFile:
      return QCoreApplication::translate("TBatchWindow", "ファイルを開けません");
    case Reason::IsFolder:
      return QCoreApplication::translate("TBatchWindow", "フォルダーです");
    case Reason::NotRegular:
      return QCoreApplication::translate("TBatchWindow", "通常のファイルではありません");
    case Reason::Fifo:
      return QCoreApplication::translate("TBatchWindow", "通常のファイルではありません (FIFO)");
    case Reason::Device:
      return QCoreApplication::translate("TBatchWindow", "通常のファイルではありません (デバイス)");
    case Reason::Socket:
      return QCoreApplication::translate("TBatchWindow", "通常のファイルではありません (ソケット)");
    // Arguments are width, height and file size in bytes. Only the size is grouped: "60000",
    // "50000", "1234" read 60000×50000 and 1,234 in English.
    case Reason::HeaderTooLarge:
      return QCoreApplication::translate(
                 "TBatchWindow",
                 "画像が大きすぎます (ヘッダーの %1×%2 ピクセルはファイルの %3 バイトに収まりません)")
          .arg(text(0), text(1), count(2));
    // The limits are written into the sentence, so they must be changed here and in PluginTooLarge
    // if they ever change. 2^28 pixels is, for example, 16384×16384.
    case Reason::TooLarge:
      return QCoreApplication::translate(
                 "TBatchWindow",
                 "画像が大きすぎます (%1×%2。上限は 1 辺 65535 ピクセル、全体で 2^28 ピクセル)")
          .arg(text(0), text(1));
    // The same limits as TooLarge, for a case that carries no width and height.
    case Reason::PluginTooLarge:
      return QCoreApplication::translate(
          "TBatchWindow", "画像が大きすぎます (上限は 1 辺 65535 ピクセル、全体で 2^28 ピクセル)");
    case Reason::NotJpeg:
      return QCoreApplication::translate("TBatchWindow", "JPEG ファイルではありません");
    case Reason::JpegEndsEarly:
      return QCoreApplication::translate("TBatchWindow", "JPEG のデータが途中で終わっています");
    case Reason::JpegCorrupt:
      return QCoreApplication::translate("TBatchWindow", "JPEG が壊れています");
    case Reason::JpegTooLarge:
      return QCoreApplication::translate("TBatchWindow", "JPEG ライブラリーには大きすぎる画像です");
    case Reason::JpegUnknownCoding:
      return QCoreApplication::translate(
                 "TBatchWindow", "このプログラムが復号できない符号化の JPEG です (libjpeg のメッセージ %1)")
          .arg(text(0));
    case Reason::Damaged:
      return QCoreApplication::translate("TBatchWindow", "壊れているか、名前が示す種類の画像ではありません");
    case Reason::WrongKind:
      return QCoreApplication::translate(
                 "TBatchWindow", "名前が示す種類の画像ではありません (%1 として読むプラグインがありません)")
          .arg(text(0));
    case Reason::NoReader:
      return QCoreApplication::translate(
          "TBatchWindow", "この形式を読むものがありません (プラグインのフォルダーがありません)");
    // Here the argument is a path and goes through the caller's display function; NoReader, where
    // there is no plug-in folder at all, needs none.
    case Reason::NoReaderAmong:
      return QCoreApplication::translate("TBatchWindow", "%1 のプラグインにはこの形式を読むものがありません")
          .arg(path(0));
    case Reason::Empty:
      return QCoreApplication::translate("TBatchWindow", "画像が空です");
    // Arguments are quality, resulting size and limit: "90", "1200000", "1000000" read as quality
    // 90, 1,200,000 bytes and a limit of 1,000,000 in English.
    case Reason::AboveBudget:
      return QCoreApplication::translate("TBatchWindow",
                                         "画質 %1 で %2 バイトになり、上限の %3 バイトを超えます")
          .arg(text(0), count(1), count(2));
    case Reason::NoQualityWithin:
      // The second argument is optional. It gives the size of the colour profile when that is
      // worth naming as the cause; with the limit alone, the plain sentence below is used.
      if (why.args.size() > 1)
        return QCoreApplication::translate("TBatchWindow",
                                           "%1 バイト以下になる画質がありません (JPEG に入れる色プロファイルだけで %2 バイトです)")
            .arg(count(0), count(1));
      return QCoreApplication::translate("TBatchWindow", "%1 バイト以下になる画質がありません").arg(count(0));
    case Reason::NotSmaller:
      return QCoreApplication::translate("TBatchWindow", "JPEG の %1 バイトが元の %2 バイトより小さくなりません")
          .arg(count(0), count(1));
    case Reason::TooManyPixels:
      return QCoreApplication::translate("TBatchWindow", "%1×%2 ピクセルは上限の %3 ピクセルを超えます")
          .arg(text(0), text(1), count(2));
    case Reason::TimedOut:
      return QCoreApplication::translate("TBatchWindow", "%1 秒で打ち切りました").arg(text(0));
    case Reason::NoFormatQualityWithin:
      // The sentence names the byte limit first, but the arguments come as format, then limit. The
      // numbered places let a translation use either order.
      return QCoreApplication::translate("TBatchWindow", "%2 バイト以下になる %1 の画質がありません").arg(text(0), count(1));
    case Reason::NoScoreForTinyPicture:
      // %1 stands twice in the sentence and both places take the first argument: "8", "5", "20"
      // read 8×8 for the minimum and 5×20 for this picture.
      return QCoreApplication::translate("TBatchWindow",
                                         "%1×%1 ピクセルより小さい画像には SSIMULACRA 2 の値がないため、目標の値を満たせません (この画像は %2×%3)")
          .arg(text(0), text(1), text(2));
    case Reason::NoQualityReaches:
      return QCoreApplication::translate("TBatchWindow", "SSIMULACRA 2 が %1 に届く画質がありません")
          .arg(text(0));
    // Mixed arguments: the folder is displayed as a path, the cause is inserted as plain text.
    case Reason::MakeFolder:
      return QCoreApplication::translate("TBatchWindow", "フォルダー %1 を作れません: %2")
          .arg(path(0), text(1));
    case Reason::FileHasFolderName:
      return QCoreApplication::translate("TBatchWindow",
                                         "フォルダー %1 を作れません: 同じ名前のファイルがあります")
          .arg(path(0));
    case Reason::NameTooLong:
      return QCoreApplication::translate("TBatchWindow", "出力の名前が長すぎます");
    case Reason::CannotCreate:
      return QCoreApplication::translate("TBatchWindow", "出力フォルダーにファイルを作れません: %1")
          .arg(text(0));
    case Reason::CannotWrite:
      return QCoreApplication::translate("TBatchWindow", "出力を書き込めません: %1").arg(text(0));
    case Reason::CannotName:
      return QCoreApplication::translate("TBatchWindow", "出力に名前を付けられません: %1").arg(text(0));
    case Reason::OutputIsInput:
      return QCoreApplication::translate("TBatchWindow", "出力フォルダー %1 は元の画像のフォルダー %2 です")
          .arg(path(0), path(1));
    // Both arguments are paths: the link itself, then what it points to.
    case Reason::DanglingOutput:
      return QCoreApplication::translate("TBatchWindow",
                                         "出力フォルダー %1 は存在しないものへのシンボリックリンクです (%2)")
          .arg(path(0), path(1));
  }
  // Reached only by a code that matches no case; its first argument, or an empty string, is the
  // best that can be shown.
  return text(0);
}

// Exists is worded as skipped, because the label tells what became of the item; the cause is left
// to BatchReasonText.
QString BatchStatusText(batch::Status status) {
  switch (status) {
    case batch::Status::Done:
      return QCoreApplication::translate("TBatchWindow", "完了");
    case batch::Status::Exists:
      return QCoreApplication::translate("TBatchWindow", "スキップ");
    case batch::Status::NotSmaller:
      return QCoreApplication::translate("TBatchWindow", "小さくならない");
    // Leaves the switch for the shared return below, so a value outside the enum also reads as
    // failed.
    case batch::Status::Failed:
      break;
  }
  return QCoreApplication::translate("TBatchWindow", "失敗");
}
